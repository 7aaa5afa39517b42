#include "mcp_tool_results.hpp"

namespace orvane::mcp::McpToolResults {

namespace {

using nlohmann::json;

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
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// "Mousepad (pid 123), window 4194311 "Untitled 1", snapshot 0f…: 16 elements"
std::string observationHeading(const json& result)
{
    const json snapshot = result.value("snapshot", json::object());
    const json app = snapshot.value("app", json::object());
    const json window = snapshot.value("window", json::object());
    std::string heading = stringOr(app, "name", "?");
    if (app.contains("pid"))
        heading += " (pid " + dumped(app["pid"]) + ")";
    if (window.contains("id"))
        heading += ", window " + dumped(window["id"]);
    if (window.contains("title"))
        heading += " " + dumped(window["title"]);
    if (snapshot.contains("id"))
        heading += ", snapshot " + stringOr(snapshot, "id", "");
    if (snapshot.contains("elementCount"))
        heading += ": " + dumped(snapshot["elementCount"]) + " elements";
    const auto focused = snapshot.find("focusedIndex");
    if (focused != snapshot.end() && !focused->is_null())
        heading += ", focused " + dumped(*focused);
    return heading;
}

std::string outcomeSummary(const json& action, const json& result)
{
    std::string summary = "Action " + stringOr(action, "deliveryPath", "?") + ", effect " + stringOr(action, "effect", "?");
    if (const auto verification = action.find("verification"); verification != action.end() && verification->is_object()) {
        summary += "; verification " + stringOr(*verification, "state", "?");
        for (const char* key : {"property", "reason", "expected", "actualPreview"}) {
            if (const auto value = verification->find(key); value != verification->end() && !value->is_null())
                summary += std::string(", ") + key + " " + dumped(*value);
        }
    }
    if (const auto fallback = action.find("fallbackReason"); fallback != action.end() && fallback->is_string())
        summary += "; fallback " + fallback->get<std::string>();
    const json escalation = result.contains("escalation") ? result["escalation"] : action.value("escalation", json());
    if (escalation.is_object())
        summary += "; escalation: " + stringOr(escalation, "recommended", "?") + " recommended (" + stringOr(escalation, "reason", "") + ")";
    return summary + ".";
}

json observationResult(const McpTool& tool, const json& result)
{
    json structured = result;
    std::string treeText;
    if (structured.contains("snapshot") && structured["snapshot"].is_object()) {
        treeText = stringOr(structured["snapshot"], "treeText", "");
        structured["snapshot"].erase("treeText");
    }
    json content = json::array();
    std::string text;
    if (tool.shape == ResultShape::Action && result.contains("action") && result["action"].is_object())
        text = outcomeSummary(result["action"], result) + "\n";
    text += observationHeading(result) + "\n" + treeText;
    content.push_back(textContent(text));
    if (const auto screenshot = result.find("screenshot"); screenshot != result.end() && screenshot->is_object()) {
        if (const auto data = screenshot->find("data"); data != screenshot->end() && data->is_string())
            content.push_back(imageContent(data->get<std::string>(), stringOr(*screenshot, "format", "png")));
        structured["screenshot"].erase("data");
    }
    return {{"content", content}, {"structuredContent", structured}, {"isError", false}};
}

json desktopStateResult(const json& result)
{
    json structured = result;
    json content = json::array();
    const auto screenshot = result.find("screenshotPngBase64");
    structured.erase("screenshotPngBase64");
    content.push_back(textContent(dumped(structured)));
    if (screenshot != result.end() && screenshot->is_string())
        content.push_back(imageContent(screenshot->get<std::string>(), "png"));
    return {{"content", content}, {"structuredContent", structured}, {"isError", false}};
}

json windowImageResult(const json& result, const std::string& method)
{
    const auto data = result.find("data");
    if (data == result.end() || !data->is_string())
        return errorResult("capture_failed: the provider answered without image data");
    return {{"content", json::array({imageContent(data->get<std::string>(), method == "captureWindowPng" ? "png" : "jpeg")})},
        {"isError", false}};
}

std::string appsText(const json& apps)
{
    std::string text;
    for (const auto& app : apps) {
        text += stringOr(app, "name", "?");
        if (app.contains("bundleId") && app["bundleId"].is_string())
            text += " (" + app["bundleId"].get<std::string>() + ")";
        if (app.contains("pid"))
            text += " pid " + dumped(app["pid"]);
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
    if (!envelope.value("ok", false)) {
        const json error = envelope.value("error", json::object());
        std::string text = stringOr(error, "code", "provider_error") + ": " + stringOr(error, "message", "");
        if (error.contains("details") && !error["details"].is_null())
            text += "\ndetails: " + dumped(error["details"]);
        return errorResult(text);
    }
    const json result = envelope.value("result", json::object());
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
    const std::string text = tool.method == "listApps" && result.contains("apps") ? appsText(result["apps"]) : dumped(result);
    json answer = {{"content", json::array({textContent(text)})}, {"isError", false}};
    if (tool.outputSchema)
        answer["structuredContent"] = result.is_object() ? result : json{{"result", result}};
    return answer;
}

} // namespace orvane::mcp::McpToolResults
