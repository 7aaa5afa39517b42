#include "viewer/http_request.hpp"

namespace orvane::simhelper {

std::optional<std::string> HttpRequestParsing::decodeComponent(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (at + 2 >= text.size()) return std::nullopt;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            const int high = hex(text[at + 1]);
            const int low = hex(text[at + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            out += c;
        }
    }
    return out;
}

HttpRequestParsing::Result HttpRequestParsing::parse(std::string_view bytes, HttpRequest& request) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) return bytes.size() > maxHeaderBytes ? Result::invalid : Result::needMore;
    if (end > maxHeaderBytes) return Result::invalid;
    const std::string_view line = bytes.substr(0, bytes.find("\r\n"));
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return Result::invalid;
    if (line.substr(secondSpace + 1).rfind("HTTP/1.", 0) != 0) return Result::invalid;
    request.method = std::string(line.substr(0, firstSpace));
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::size_t question = target.find('?');
    auto path = decodeComponent(target.substr(0, question));
    if (!path || path->empty() || path->front() != '/') return Result::invalid;
    request.path = *path;
    request.query.clear();
    if (question != std::string_view::npos) {
        std::string_view rest = target.substr(question + 1);
        while (!rest.empty()) {
            const std::size_t amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const std::size_t equals = pair.find('=');
            auto key = decodeComponent(pair.substr(0, equals));
            auto value = decodeComponent(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
            if (!key || !value) return Result::invalid;
            request.query[*key] = *value;
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    return Result::complete;
}

} // namespace orvane::simhelper
