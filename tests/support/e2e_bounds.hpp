#pragma once
// The bounds every end-to-end suite and the benchmarks' desktop wait with, in one place. Each is
// an upper bound on a wait for something a real desktop does asynchronously: it only ever costs
// time when the thing never happens, so each is set for a loaded two-core machine rather than
// for the usual case. A bound that is itself what a test asserts (an answer that must come
// "at once", an absence checked for a while) stays beside that test.

#include <chrono>

namespace orvane::testing::E2EBounds {

using namespace std::chrono_literals;

// An everyday application's first window (the catalogue gives slower applications more).
inline constexpr std::chrono::milliseconds windowBound = 40000ms;
// An application's accessibility tree shows what a suite waits for, once its window shows.
inline constexpr std::chrono::milliseconds treeBound = 20000ms;
// An action's effect shows on the desktop (a value, the focus, a window, a file).
inline constexpr std::chrono::milliseconds effectBound = 10000ms;
// A process the test ended or told to end is gone.
inline constexpr std::chrono::milliseconds processEndBound = 15000ms;

// The built provider's socket shows and its handshake is answered.
inline constexpr std::chrono::milliseconds providerStartBound = 10000ms;
// One answer of the provider; an observation's longest inner bounds (window recovery, permission
// settling and the accessibility reads) stay well below it.
inline constexpr std::chrono::milliseconds providerAnswerBound = 60000ms;
// One run of the command-line client to its end, its own provider's start included.
inline constexpr std::chrono::milliseconds clientCommandBound = 30000ms;
// One run of the client's shell over many lines.
inline constexpr std::chrono::milliseconds clientShellBound = 120000ms;

// How often a wait for readiness looks again.
inline constexpr std::chrono::milliseconds readyPollInterval = 250ms;

} // namespace orvane::testing::E2EBounds
