#include "mcp_tool_results.hpp"

namespace orvane::mcp::McpToolResults {

namespace {

using nlohmann::json;

// The member under `key`, or null when `object` is no object or has none: provider answers are
// read without trusting their shape.
const json& member(const json& object, const char* key)
{
    static const json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::string dumped(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json textContent(const std::string& text)
{
    return {{"type", "text"}, {"text", text}};
}

json imageContent(const std::string& base64, const std::string& format)
{
    return {{"type", "image"}, {"data", base64}, {"mimeType", format == "jpeg" ? "image/jpeg" : "image/png"}};
}

std::string stringOr(const json& object, const char* key, const std::string& fallback)
{
    const auto& found = member(object, key);
    return found.is_string() ? found.get<std::string>() : fallback;
}

// "Mousepad (pid 123), window 4194311 "Untitled 1", snapshot 0f…: 16 elements"
std::string observationHeading(const json& result)
{
    const json& snapshot = member(result, "snapshot");
    const json& app = member(snapshot, "app");
    const json& window = member(snapshot, "window");
    std::string heading = stringOr(app, "name", "?");
    if (!member(app, "pid").is_null())
        heading += " (pid " + dumped(member(app, "pid")) + ")";
    if (!member(window, "id").is_null())
        heading += ", window " + dumped(member(window, "id"));
    if (!member(window, "title").is_null())
        heading += " " + dumped(member(window, "title"));
    if (!member(snapshot, "id").is_null())
        heading += ", snapshot " + stringOr(snapshot, "id", "");
    if (!member(snapshot, "elementCount").is_null())
        heading += ": " + dumped(member(snapshot, "elementCount")) + " elements";
    if (!member(snapshot, "focusedIndex").is_null())
        heading += ", focused " + dumped(member(snapshot, "focusedIndex"));
    return heading;
}

std::string outcomeSummary(const json& action, const json& result)
{
    std::string summary = "Action " + stringOr(action, "deliveryPath", "?") + ", effect " + stringOr(action, "effect", "?");
    if (const auto& verification = member(action, "verification"); verification.is_object()) {
        summary += "; verification " + stringOr(verification, "state", "?");
        for (const char* key : {"property", "reason", "expected", "actualPreview"}) {
            if (const auto& value = member(verification, key); !value.is_null())
                summary += std::string(", ") + key + " " + dumped(value);
        }
    }
    if (const auto& fallback = member(action, "fallbackReason"); fallback.is_string())
        summary += "; fallback " + fallback.get<std::string>();
    const json& escalation = member(result, "escalation").is_null() ? member(action, "escalation") : member(result, "escalation");
    if (escalation.is_object())
        summary += "; escalation: " + stringOr(escalation, "recommended", "?") + " recommended (" + stringOr(escalation, "reason", "") + ")";
    return summary + ".";
}

json observationResult(const McpTool& tool, const json& result)
{
    json structured = result.is_object() ? result : json::object();
    std::string treeText;
    if (structured.contains("snapshot") && structured["snapshot"].is_object()) {
        treeText = stringOr(structured["snapshot"], "treeText", "");
        structured["snapshot"].erase("treeText");
    }
    json content = json::array();
    std::string text;
    if (tool.shape == ResultShape::Action && member(result, "action").is_object())
        text = outcomeSummary(member(result, "action"), result) + "\n";
    text += observationHeading(result) + "\n" + treeText;
    content.push_back(textContent(text));
    if (const auto& screenshot = member(result, "screenshot"); screenshot.is_object()) {
        if (const auto& data = member(screenshot, "data"); data.is_string())
            content.push_back(imageContent(data.get<std::string>(), stringOr(screenshot, "format", "png")));
        structured["screenshot"].erase("data");
    }
    return {{"content", content}, {"structuredContent", structured}, {"isError", false}};
}

json desktopStateResult(const json& result)
{
    json structured = result.is_object() ? result : json::object();
    json content = json::array();
    structured.erase("screenshotPngBase64");
    content.push_back(textContent(dumped(structured)));
    if (const auto& screenshot = member(result, "screenshotPngBase64"); screenshot.is_string())
        content.push_back(imageContent(screenshot.get<std::string>(), "png"));
    return {{"content", content}, {"structuredContent", structured}, {"isError", false}};
}

json windowImageResult(const json& result, const std::string& method)
{
    const auto& data = member(result, "data");
    if (!data.is_string())
        return errorResult("capture_failed: the provider answered without image data");
    return {{"content", json::array({imageContent(data.get<std::string>(), method == "captureWindowPng" ? "png" : "jpeg")})},
        {"isError", false}};
}

std::string appsText(const json& apps)
{
    std::string text;
    for (const auto& app : apps) {
        text += stringOr(app, "name", "?");
        if (const auto& bundleId = member(app, "bundleId"); bundleId.is_string())
            text += " (" + bundleId.get<std::string>() + ")";
        if (const auto& pid = member(app, "pid"); !pid.is_null())
            text += " pid " + dumped(pid);
        text += "\n";
    }
    return text.empty() ? "No applications.\n" : text;
}

} // namespace

nlohmann::json errorResult(const std::string& text)
{
    return {{"content", json::array({textContent(text)})}, {"isError", true}};
}

nlohmann::json withNotice(nlohmann::json result, const std::string& notice)
{
    auto& content = result["content"];
    if (!content.empty() && content[0].value("type", "") == "text")
        content[0]["text"] = notice + "\n" + content[0]["text"].get<std::string>();
    else
        content.insert(content.begin(), textContent(notice));
    return result;
}

nlohmann::json fromProviderAnswer(const McpTool& tool, const std::string& method, const nlohmann::json& envelope)
{
    if (member(envelope, "ok") != true) {
        const json& error = member(envelope, "error");
        std::string text = stringOr(error, "code", "provider_error") + ": " + stringOr(error, "message", "");
        if (const auto& details = member(error, "details"); !details.is_null())
            text += "\ndetails: " + dumped(details);
        return errorResult(text);
    }
    const json& result = member(envelope, "result");
    switch (tool.shape) {
    case ResultShape::Observation:
    case ResultShape::Action:
        return observationResult(tool, result);
    case ResultShape::DesktopState:
        return desktopStateResult(result);
    case ResultShape::WindowImage:
        return windowImageResult(result, method);
    case ResultShape::Data:
        break;
    }
    const auto& apps = member(result, "apps");
    const std::string text = tool.method == "listApps" && apps.is_array() ? appsText(apps) : dumped(result);
    json answer = {{"content", json::array({textContent(text)})}, {"isError", false}};
    if (tool.outputSchema)
        answer["structuredContent"] = result.is_object() ? result : json{{"result", result}};
    return answer;
}

} // namespace orvane::mcp::McpToolResults
