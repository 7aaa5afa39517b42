#pragma once
// The records the helper writes to standard output, and their JSON forms: compact, keys
// sorted, absent optional values omitted (never null), "ok" always present.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::simhelper {

struct FramePayload {
    std::uint64_t seq = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string data; // standard Base64 of the JPEG bytes
};

struct AxNodePayload {
    std::int64_t index = 0;
    std::string role;
    std::string name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const AxNodePayload&) const = default;
};

struct GenericResponse {
    std::optional<std::int64_t> id;
    bool ok = true;
    std::optional<std::string> udid;
    std::optional<std::string> message;
    std::optional<std::string> fallbackReason;
    std::optional<FramePayload> frame;
    std::optional<std::vector<AxNodePayload>> axNodes;
    std::optional<std::string> orientation;
    std::optional<std::int64_t> angle;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};

struct Capabilities {
    bool surfaceCapture = false;
    bool hidInput = false;
    bool hidButtons = false;
    bool hidRotate = false;
    bool axTree = false;
    bool damageCallback = false;
    bool h264HwEncode = false;
    bool pasteboardSync = false;
};

struct ProbeResult {
    std::optional<std::int64_t> id;
    std::string frameworksPath;
    bool coreSimLoaded = false;
    bool simKitLoaded = false;
    Capabilities capabilities;
    std::optional<std::string> fallbackReason;
};

inline constexpr const char* jpegMimeType = "image/jpeg";

namespace HelperRecords {

nlohmann::json toJson(const FramePayload& frame);
nlohmann::json toJson(const AxNodePayload& node);
nlohmann::json toJson(const GenericResponse& response);
nlohmann::json toJson(const ProbeResult& probe);
// An unprompted JPEG stream frame in JSON mode: the frame keys flattened beside "event".
nlohmann::json streamFrameEvent(const FramePayload& frame);

// Compact text with sorted keys; nothing when the value cannot be encoded (text that is not
// valid UTF-8).
std::optional<std::string> encode(const nlohmann::json& value);

// A failure answer: "ok" false with the message and, when given, the fallback reason.
GenericResponse failure(std::optional<std::int64_t> id, std::string message, std::optional<std::string> fallbackReason = std::nullopt,
    std::optional<std::string> udid = std::nullopt);
// A success answer with a message.
GenericResponse success(std::optional<std::int64_t> id, std::string message, std::optional<std::string> udid);

// "landscape" for 90 and 270 degrees, else "portrait".
std::string orientationName(std::int64_t angle);

} // namespace HelperRecords

} // namespace orvane::simhelper
