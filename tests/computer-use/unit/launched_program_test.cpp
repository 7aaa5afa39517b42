#include "support/launched_program.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// The catalogue's Writer and Firefox run through env; a rule that stopped at env, or that also
// skipped the program's own NAME=VALUE arguments, would give them one log or a log nobody writes.
TEST(LaunchedProgramTest, NamesTheProgramACommandRunsThroughEnvOrNot)
{
    struct Case {
        std::vector<std::string> argv;
        std::string program;
    };
    const std::vector<Case> cases = {
        {{"gnome-calculator"}, "gnome-calculator"},
        {{"/usr/bin/mousepad", "--disable-server", "/tmp/notes.txt"}, "mousepad"},
        {{"env", "MOZ_CRASHREPORTER_DISABLE=1", "firefox-esr", "-profile", "/tmp/p"}, "firefox-esr"},
        {{"/usr/bin/env", "A=1", "B=2", "/usr/lib/soffice", "-env:UserInstallation=file:///tmp/p"}, "soffice"},
        {{"soffice", "-env:UserInstallation=file:///tmp/p"}, "soffice"},
        {{"env", "PATH=/tmp:/usr/bin"}, "env"},
        {{"env"}, "env"},
        {{}, ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(LaunchedProgram::name(testCase.argv), testCase.program) << ::testing::PrintToString(testCase.argv);
}

} // namespace
} // namespace orvane::testing
