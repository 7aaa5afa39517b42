#pragma once
// One context line in a Google Benchmark report saying how the timed code was built. Debian's
// build of the benchmark library reports itself as a DEBUG build; that concerns the library's
// own loop, not the code it times, which is built with the project's build type.

#include <benchmark/benchmark.h>

namespace orvane {

// Call after benchmark::Initialize, before the benchmarks run.
inline void addBuildContext()
{
    benchmark::AddCustomContext("orvane_build_type", ORVANE_BUILD_TYPE " (the timed code; a DEBUG warning is about the benchmark library)");
}

} // namespace orvane
