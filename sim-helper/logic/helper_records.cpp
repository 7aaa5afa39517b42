#include "logic/helper_records.hpp"

namespace orvane::simhelper {

namespace {

template <typename T> void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace

nlohmann::json HelperRecords::toJson(const FramePayload& frame)
{
    return {{"seq", frame.seq}, {"width", frame.width}, {"height", frame.height}, {"mime", jpegMimeType}, {"data", frame.data}};
}

nlohmann::json HelperRecords::toJson(const AxNodePayload& node)
{
    return {{"index", node.index}, {"role", node.role}, {"name", node.name}, {"x", node.x}, {"y", node.y}, {"width", node.width},
        {"height", node.height}};
}

nlohmann::json HelperRecords::toJson(const GenericResponse& response)
{
    nlohmann::json object = nlohmann::json::object();
    putIfPresent(object, "id", response.id);
    object["ok"] = response.ok;
    putIfPresent(object, "udid", response.udid);
    putIfPresent(object, "message", response.message);
    putIfPresent(object, "fallback_reason", response.fallbackReason);
    if (response.frame)
        object["frame"] = toJson(*response.frame);
    if (response.axNodes) {
        auto nodes = nlohmann::json::array();
        for (const auto& node : *response.axNodes)
            nodes.push_back(toJson(node));
        object["ax_nodes"] = std::move(nodes);
    }
    putIfPresent(object, "orientation", response.orientation);
    putIfPresent(object, "angle", response.angle);
    putIfPresent(object, "width", response.width);
    putIfPresent(object, "height", response.height);
    return object;
}

nlohmann::json HelperRecords::toJson(const ProbeResult& probe)
{
    const auto& c = probe.capabilities;
    nlohmann::json object = {
        {"ok", true},
        {"frameworks_path", probe.frameworksPath},
        {"core_sim_loaded", probe.coreSimLoaded},
        {"sim_kit_loaded", probe.simKitLoaded},
        {"capabilities",
            {{"surface_capture", c.surfaceCapture}, {"hid_input", c.hidInput}, {"hid_buttons", c.hidButtons}, {"hid_rotate", c.hidRotate},
                {"ax_tree", c.axTree}, {"damage_callback", c.damageCallback}, {"h264_hw_encode", c.h264HwEncode},
                {"pasteboard_sync", c.pasteboardSync}}},
    };
    putIfPresent(object, "id", probe.id);
    putIfPresent(object, "fallback_reason", probe.fallbackReason);
    return object;
}

nlohmann::json HelperRecords::streamFrameEvent(const FramePayload& frame)
{
    auto object = toJson(frame);
    object["event"] = "frame";
    return object;
}

std::optional<std::string> HelperRecords::encode(const nlohmann::json& value)
{
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

GenericResponse HelperRecords::failure(std::optional<std::int64_t> id, std::string message, std::optional<std::string> fallbackReason,
    std::optional<std::string> udid)
{
    GenericResponse response;
    response.id = id;
    response.ok = false;
    response.message = std::move(message);
    response.fallbackReason = std::move(fallbackReason);
    response.udid = std::move(udid);
    return response;
}

GenericResponse HelperRecords::success(std::optional<std::int64_t> id, std::string message, std::optional<std::string> udid)
{
    GenericResponse response;
    response.id = id;
    response.message = std::move(message);
    response.udid = std::move(udid);
    return response;
}

std::string HelperRecords::orientationName(std::int64_t angle)
{
    return angle == 90 || angle == 270 ? "landscape" : "portrait";
}

} // namespace orvane::simhelper
