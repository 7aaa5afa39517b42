#pragma once
// Reading one command line and its parameters. A command is a JSON object with "cmd" (a
// string) and an optional integer "id"; a parameter of the wrong JSON type counts as absent.
// Numeric parameters of the stream and the buttons are clamped to the ranges below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::simhelper {

struct ParsedCommand {
    std::string cmd;
    std::optional<std::int64_t> id;
    nlohmann::json parameters; // the whole command object
};

namespace CommandParameters {

inline constexpr std::int64_t minimumFps = 1;
inline constexpr std::int64_t maximumFps = 120;
inline constexpr std::int64_t defaultFps = 60;
inline constexpr std::int64_t minimumMaxDim = 256;
inline constexpr std::int64_t maximumMaxDim = 2560;
inline constexpr std::int64_t defaultMaxDim = 1280;
inline constexpr std::int64_t minimumBitrate = 250000;
inline constexpr std::int64_t maximumBitrate = 20000000;
inline constexpr std::int64_t defaultBitrate = 4000000;
inline constexpr std::int64_t minimumButtonDurationMs = 20;
inline constexpr std::int64_t maximumButtonDurationMs = 5000;
inline constexpr std::int64_t defaultButtonDurationMs = 50;
inline constexpr double defaultStillQuality = 0.8;
inline constexpr double streamJpegQuality = 0.72;
inline constexpr std::int64_t captureFrameMaxDim = 1280;

// Strict JSON; nothing when the line is not an object with a string "cmd".
std::optional<ParsedCommand> parseCommandLine(std::string_view line);

// Typed readers: nothing when the key is missing or holds another JSON type. An integer is a
// JSON number with an integral value that fits in 64 bits (booleans are not numbers).
std::optional<std::string> stringParameter(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> integerParameter(const nlohmann::json& object, const char* key);
std::optional<double> numberParameter(const nlohmann::json& object, const char* key);
std::optional<bool> boolParameter(const nlohmann::json& object, const char* key);
// The strings of an array parameter; entries of other types are skipped.
std::vector<std::string> stringListParameter(const nlohmann::json& object, const char* key);

std::int64_t clampFps(std::int64_t fps);
std::int64_t clampMaxDim(std::int64_t maxDim);
std::int64_t clampBitrate(std::int64_t bitrate);
std::int64_t clampButtonDurationMs(std::int64_t durationMs);

} // namespace CommandParameters

namespace UnicodeWhitespace {
// Removes white space and line breaks (the Unicode sets) from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
} // namespace UnicodeWhitespace

} // namespace orvane::simhelper
