#include "http_token_file.hpp"

#include "client/random_token.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::mcp::HttpTokenFile {

namespace {

constexpr std::size_t maxTokenFileBytes = 4096;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<Token> read(const std::string& path, std::string& failure)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        failure = "cannot open the token file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    bool readable = fstat(descriptor, &status) == 0;
    if (readable && (!S_ISREG(status.st_mode) || (status.st_mode & 077) != 0)) {
        close(descriptor);
        failure = "the token file " + path + " must be a regular file only its owner can read (chmod 600)";
        return std::nullopt;
    }
    char chunk[1024];
    while (readable && text.size() <= maxTokenFileBytes) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            readable = false;
        if (count <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    close(descriptor);
    if (!readable) {
        failure = "cannot read the token file " + path;
        return std::nullopt;
    }
    auto token = trimmed(text);
    if (token.empty() || text.size() > maxTokenFileBytes) {
        failure = "the token file " + path + " holds no token (one line of at most " + std::to_string(maxTokenFileBytes) + " bytes)";
        return std::nullopt;
    }
    return Token{std::move(token), path, {}};
}

std::optional<Token> generate(std::string& failure)
{
    std::string base = "/tmp";
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            base = value;
            break;
        }
    }
    std::string folder = base + "/computer-use-mcp-XXXXXX";
    if (!mkdtemp(folder.data())) { // 0700
        failure = "cannot create a folder for the token in " + base + ": " + std::strerror(errno);
        return std::nullopt;
    }
    Token token{client::randomHexToken(), folder + "/token", folder};
    const int descriptor = open(token.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string line = token.token + "\n";
    const bool written
        = descriptor >= 0 && !token.token.empty() && write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (descriptor >= 0)
        close(descriptor);
    if (!written) {
        failure = "cannot write the token file " + token.path;
        removeGenerated(token);
        return std::nullopt;
    }
    return token;
}

void removeGenerated(const Token& token)
{
    if (token.generatedFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(token.generatedFolder, ignored);
}

} // namespace orvane::mcp::HttpTokenFile
