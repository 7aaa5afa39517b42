#pragma once
// Which program a command line a test launches runs, for naming what belongs to it (its log in
// the desktop's folder): pure, so that a rule that named the wrong program, and so let a test read
// another program's log or an empty one, shows in a unit test.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing::LaunchedProgram {

// The file name of the program `argv` runs: its first word, or for "env NAME=VALUE… program…" the
// program env runs (env itself when it runs none); empty for an empty command.
inline std::string name(const std::vector<std::string>& argv)
{
    std::size_t program = 0;
    if (!argv.empty() && std::filesystem::path(argv[0]).filename() == "env") {
        program = 1;
        while (program < argv.size() && argv[program].find('=') != std::string::npos)
            ++program;
        if (program == argv.size())
            program = 0;
    }
    return program < argv.size() ? std::filesystem::path(argv[program]).filename().string() : std::string();
}

} // namespace orvane::testing::LaunchedProgram
