#include "core/apps/launch_target_resolution.hpp"

#include <string_view>

namespace orvane::LaunchTargetResolution {

namespace {

std::string_view baseName(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isAssignment(std::string_view word)
{
    const auto equals = word.find('=');
    return equals != std::string_view::npos && equals > 0;
}

// The words of env's -S string: split at blanks (env's own escapes are not undone).
std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos)
            break;
        const auto end = text.find_first_of(" \t\n", start);
        words.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return words;
}

// The program env runs with these arguments (after "env" itself).
std::optional<std::string> programAfterEnv(const std::vector<std::string>& command, std::size_t index)
{
    for (; index < command.size(); ++index) {
        const std::string_view word = command[index];
        if (word == "--")
            return index + 1 < command.size() ? std::optional<std::string>(command[index + 1]) : std::nullopt;
        // -S and --split-string hand env one more command line of words.
        if (word == "-S" || word == "--split-string") {
            if (index + 1 >= command.size())
                return std::nullopt;
            auto split = splitWords(command[index + 1]);
            split.insert(split.end(), command.begin() + static_cast<std::ptrdiff_t>(index) + 2, command.end());
            return programAfterEnv(split, 0);
        }
        if (word.starts_with("--split-string=") || (word.starts_with("-S") && word.size() > 2)) {
            auto split = splitWords(word.substr(word.find_first_of("=S") + 1));
            split.insert(split.end(), command.begin() + static_cast<std::ptrdiff_t>(index) + 1, command.end());
            return programAfterEnv(split, 0);
        }
        // The two options whose value is the next word.
        if (word == "-u" || word == "-C" || word == "--unset" || word == "--chdir") {
            ++index;
            continue;
        }
        if (word.starts_with('-') || isAssignment(word))
            continue;
        return std::string(word);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> commandProgram(const std::vector<std::string>& command)
{
    if (command.empty() || command.front().empty())
        return std::nullopt;
    if (baseName(command.front()) != "env")
        return command.front();
    // env with no program to run runs nothing but itself.
    if (auto program = programAfterEnv(command, 1))
        return program;
    return command.front();
}

LaunchTarget resolve(const ApplicationFile& file, const FileLookups& files)
{
    LaunchTarget target;
    const auto canonical = files.canonicalPath(file.path);
    target.canonicalPath = canonical.value_or(file.path);
    if (!canonical) {
        target.failure = file.path + " does not exist";
        return target;
    }
    if (!file.isApplicationDescription) {
        target.programPaths.push_back(*canonical);
        if (!files.isExecutableProgram(*canonical))
            target.failure = file.path + " is not an executable program";
        return target;
    }
    const auto program = commandProgram(file.command);
    if (!program)
        return target;
    target.programPaths.push_back(*program);
    // Exec names a program by its path or by a name the search path resolves, as the launcher does.
    const auto located = program->find('/') != std::string::npos ? std::optional<std::string>(*program) : files.programOnSearchPath(*program);
    if (!located) {
        target.failure = "its program " + *program + " is not on the search path";
        return target;
    }
    if (*located != *program)
        target.programPaths.push_back(*located);
    const auto real = files.canonicalPath(*located);
    if (!real) {
        target.failure = "its program " + *located + " does not exist";
        return target;
    }
    if (*real != *located)
        target.programPaths.push_back(*real);
    if (!files.isExecutableProgram(*real))
        target.failure = "its program " + *located + " is not an executable program";
    return target;
}

} // namespace orvane::LaunchTargetResolution
