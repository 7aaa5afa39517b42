// What a launch would run: the program word of a command line (past env), and the resolution
// of an application path through its links, the search path and the executable check, on a
// small file system of tables.

#include "core/apps/launch_target_resolution.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace orvane {
namespace {

using LaunchTargetResolution::LaunchTarget;

TEST(LaunchTargetResolutionTest, TheProgramWordOfACommandLine)
{
    struct Case {
        std::vector<std::string> command;
        std::optional<std::string> program;
    };
    const std::vector<Case> cases = {
        {{"mousepad"}, "mousepad"},
        {{"/usr/bin/mousepad", "--disable-server"}, "/usr/bin/mousepad"},
        {{"env", "GDK_BACKEND=x11", "keepassxc"}, "keepassxc"},
        {{"/usr/bin/env", "-i", "A=1", "B=2", "/opt/vault/vault", "--minimized"}, "/opt/vault/vault"},
        // The options whose value is the next word, and the end of options.
        {{"env", "-u", "DISPLAY", "-C", "/tmp", "bitwarden"}, "bitwarden"},
        {{"env", "--unset", "X", "--", "-odd-name"}, "-odd-name"},
        {{"env", "--unset=X", "--chdir=/tmp", "keepassxc"}, "keepassxc"},
        // -S hands env a command line of its own.
        {{"env", "-S", "A=1 keepassxc --lock", "file"}, "keepassxc"},
        {{"env", "-SA=1 keepassxc"}, "keepassxc"},
        {{"env", "--split-string=keepassxc -v"}, "keepassxc"},
        // env that runs nothing but itself.
        {{"env", "A=1"}, "env"},
        {{"env", "-S"}, "env"},
        {{}, std::nullopt},
        {{""}, std::nullopt},
        // Only env is looked through; another launcher is the program itself.
        {{"flatpak", "run", "org.keepassxc.KeePassXC"}, "flatpak"},
        {{"environment", "keepassxc"}, "environment"},
    };
    for (const auto& test : cases) {
        std::string label;
        for (const auto& word : test.command)
            label += "[" + word + "]";
        EXPECT_EQ(LaunchTargetResolution::commandProgram(test.command), test.program) << label;
    }
}

// A file system of regular files (executable or not), links and a search path.
struct Files {
    std::map<std::string, bool> regular;
    std::map<std::string, std::string> links;
    std::map<std::string, std::string> searchPath;

    LaunchTargetResolution::FileLookups lookups() const
    {
        return {
            .canonicalPath = [this](const std::string& path) -> std::optional<std::string> {
                auto current = path;
                for (int followed = 0; followed < 40; ++followed) {
                    const auto link = links.find(current);
                    if (link == links.end())
                        return regular.contains(current) ? std::optional<std::string>(current) : std::nullopt;
                    current = link->second;
                }
                return std::nullopt;
            },
            .isExecutableProgram =
                [this](const std::string& path) {
            const auto file = regular.find(path);
            return file != regular.end() && file->second;
            },
            .programOnSearchPath = [this](const std::string& name) -> std::optional<std::string> {
                const auto found = searchPath.find(name);
                return found == searchPath.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            };
    }
};

ApplicationFile program(std::string path)
{
    return ApplicationFile{path, path.substr(path.find_last_of('/') + 1), false, std::nullopt, {}, {}};
}

ApplicationFile entry(std::string path, std::vector<std::string> command)
{
    return ApplicationFile{std::move(path), "Notes", true, "notes", {"Notes", "Notes"}, std::move(command)};
}

TEST(LaunchTargetResolutionTest, APathIsFollowedToTheProgramThatRuns)
{
    Files files;
    files.regular = {
        {"/usr/bin/keepassxc", true},
        {"/usr/bin/mousepad", true},
        {"/etc/passwd", false},
        {"/opt/notes/notes.sh", false},
        {"/home/u/.local/share/applications/notes.desktop", false},
        {"/usr/share/applications/org.keepassxc.KeePassXC.desktop", false},
    };
    files.links = {
        {"/tmp/t/notes", "/usr/bin/keepassxc"},
        {"/tmp/t/chain", "/tmp/t/notes"},
        {"/usr/local/bin/notes", "/tmp/t/chain"},
        {"/tmp/t/loop", "/tmp/t/loop"},
        {"/tmp/t/dangling", "/nowhere"},
        {"/tmp/t/notes.desktop", "/usr/share/applications/org.keepassxc.KeePassXC.desktop"},
    };
    files.searchPath = {{"notes", "/usr/local/bin/notes"}, {"mousepad", "/usr/bin/mousepad"}, {"keepassxc", "/usr/bin/keepassxc"}};

    const std::string userEntry = "/home/u/.local/share/applications/notes.desktop";
    struct Case {
        ApplicationFile file;
        LaunchTarget target;
    };
    const std::vector<Case> cases = {
        {program("/usr/bin/mousepad"), {"/usr/bin/mousepad", {"/usr/bin/mousepad"}, std::nullopt}},
        // Links, one or several, lead to what runs.
        {program("/tmp/t/notes"), {"/usr/bin/keepassxc", {"/usr/bin/keepassxc"}, std::nullopt}},
        {program("/tmp/t/chain"), {"/usr/bin/keepassxc", {"/usr/bin/keepassxc"}, std::nullopt}},
        // Not a program: a file without execute permission, a link loop, a link to nothing.
        {program("/etc/passwd"), {"/etc/passwd", {"/etc/passwd"}, "/etc/passwd is not an executable program"}},
        {program("/tmp/t/loop"), {"/tmp/t/loop", {}, "/tmp/t/loop does not exist"}},
        {program("/tmp/t/dangling"), {"/tmp/t/dangling", {}, "/tmp/t/dangling does not exist"}},
        // A desktop entry: its program as written, where the search path finds it, and where that leads.
        {entry(userEntry, {"notes", "--new"}), {userEntry, {"notes", "/usr/local/bin/notes", "/usr/bin/keepassxc"}, std::nullopt}},
        {entry(userEntry, {"env", "A=1", "mousepad"}), {userEntry, {"mousepad", "/usr/bin/mousepad"}, std::nullopt}},
        {entry(userEntry, {"/tmp/t/chain"}), {userEntry, {"/tmp/t/chain", "/usr/bin/keepassxc"}, std::nullopt}},
        {entry(userEntry, {"/usr/bin/mousepad"}), {userEntry, {"/usr/bin/mousepad"}, std::nullopt}},
        // A desktop entry found through a link is judged where it lives.
        {entry("/tmp/t/notes.desktop", {"keepassxc"}),
            {"/usr/share/applications/org.keepassxc.KeePassXC.desktop", {"keepassxc", "/usr/bin/keepassxc"}, std::nullopt}},
        // A desktop entry whose program is missing or cannot run.
        {entry(userEntry, {"not-installed"}), {userEntry, {"not-installed"}, "its program not-installed is not on the search path"}},
        {entry(userEntry, {"/opt/notes/notes.sh"}),
            {userEntry, {"/opt/notes/notes.sh"}, "its program /opt/notes/notes.sh is not an executable program"}},
        {entry(userEntry, {"/tmp/t/dangling"}), {userEntry, {"/tmp/t/dangling"}, "its program /tmp/t/dangling does not exist"}},
        // An entry without a command has no program to judge; the platform's launcher decides.
        {entry(userEntry, {}), {userEntry, {}, std::nullopt}},
    };
    for (const auto& test : cases) {
        const auto target = LaunchTargetResolution::resolve(test.file, files.lookups());
        EXPECT_EQ(target.canonicalPath, test.target.canonicalPath) << test.file.path;
        EXPECT_EQ(target.programPaths, test.target.programPaths) << test.file.path;
        EXPECT_EQ(target.failure, test.target.failure) << test.file.path;
    }
}

} // namespace
} // namespace orvane
