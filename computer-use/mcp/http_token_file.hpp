#pragma once
// HttpTokenFile gives the HTTP transport its bearer token: read from a file only its owner may
// read (mode 0600 or stricter), or drawn at random and written to a fresh 0600 file in a
// private 0700 folder, whose path the server prints once.

#include <optional>
#include <string>

namespace orvane::mcp::HttpTokenFile {

struct Token {
    std::string token;
    std::string path;
    // The folder made for a generated token; removed by `removeGenerated`.
    std::string generatedFolder;
};

// The file's trimmed text; absent with `failure` set when the file cannot be read, is open to
// others than its owner, or holds no token.
std::optional<Token> read(const std::string& path, std::string& failure);

// A new random token in a new file under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp).
std::optional<Token> generate(std::string& failure);

void removeGenerated(const Token& token);

} // namespace orvane::mcp::HttpTokenFile
