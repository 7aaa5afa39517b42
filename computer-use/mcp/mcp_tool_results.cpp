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

std::string count(const json& value)
{
    return value.is_number() ? dumped(value) : "?";
}

// The tree part of an observation's text, taken out of its structured copy: the whole tree, the
// difference that stands in for it, or the tree cut to a budget, each with a line that says which.
std::string treeSection(json& snapshot)
{
    if (!snapshot.is_object())
        return "";
    std::string tree = stringOr(snapshot, "treeText", "");
    snapshot.erase("treeText");
    std::string lead;
    if (auto diff = snapshot.find("treeDiff"); diff != snapshot.end() && diff->is_object()) {
        const std::string since = stringOr(*diff, "since", "?");
        if (member(*diff, "full") == false) {
            tree = stringOr(*diff, "text", "");
            diff->erase("text");
            const bool unchanged = tree.empty();
            lead = unchanged ? "No change since snapshot " + since + ".\n"
                             : "Changes since snapshot " + since + " (" + count(member(*diff, "added")) + " lines added, "
                    + count(member(*diff, "removed")) + " removed; indexes are this snapshot's):\n";
        } else {
            lead = "No difference shown: " + stringOr(*diff, "reason", "the whole tree follows") + ".\n";
        }
    }
    if (const auto& budget = member(snapshot, "treeBudget"); budget.is_object() && member(budget, "full") == false)
        lead += "The tree is cut to " + count(member(budget, "maxChars")) + " characters: " + count(member(budget, "omittedLines"))
            + " lines are left out, each run named below with the treeRoot that shows it.\n";
    return lead + tree;
}

// "Condition appears held after 120 ms (3 observations); 1 matching:" and the matches' lines.
std::string waitSummary(const json& wait)
{
    std::string summary = "Condition " + stringOr(wait, "condition", "?") + (member(wait, "held") == true ? " held" : " did not hold")
        + " after " + count(member(wait, "elapsedMs")) + " ms (" + count(member(wait, "observations")) + " observations)";
    const auto& matches = member(wait, "matches");
    if (!matches.is_array())
        return summary + ".\n";
    summary += "; " + count(member(wait, "matchCount")) + " matching:\n";
    for (const auto& match : matches)
        summary += "  " + stringOr(match, "line", "?") + "\n";
    return summary;
}

// One line per step that ran, then how far the batch got.
std::string batchSummary(const json& result)
{
    std::string summary;
    if (const auto& outcomes = member(result, "steps"); outcomes.is_array()) {
        for (const auto& outcome : outcomes) {
            summary += "Step " + count(member(outcome, "index")) + " " + stringOr(outcome, "method", "?") + ": ";
            if (member(outcome, "ok") == true) {
                if (const auto& wait = member(outcome, "waitFor"); wait.is_object())
                    summary += waitSummary(wait);
                else
                    summary += member(outcome, "action").is_object() ? outcomeSummary(member(outcome, "action"), outcome) + "\n" : "ok.\n";
            } else {
                const json& error = member(outcome, "error");
                summary += "failed, " + stringOr(error, "code", "provider_error") + ": " + stringOr(error, "message", "") + "\n";
            }
        }
    }
    const auto& stoppedAt = member(result, "stoppedAt");
    summary += stoppedAt.is_null() ? "Completed " + count(member(result, "completed")) + " steps.\n"
                                   : "Stopped at step " + count(stoppedAt) + " after " + count(member(result, "completed"))
            + " completed steps; the steps after it did not run.\n";
    return summary;
}

json observationResult(const McpTool& tool, const json& result)
{
    json structured = result.is_object() ? result : json::object();
    std::string text;
    if (tool.shape == ResultShape::Action && member(result, "action").is_object())
        text = outcomeSummary(member(result, "action"), result) + "\n";
    if (tool.shape == ResultShape::Wait && member(result, "waitFor").is_object())
        text = waitSummary(member(result, "waitFor"));
    if (tool.shape == ResultShape::Batch)
        text = batchSummary(result);
    const std::string tree = structured.contains("snapshot") ? treeSection(structured["snapshot"]) : "";
    text += observationHeading(result) + "\n" + tree;
    json content = json::array();
    content.push_back(textContent(text));
    if (const auto& screenshot = member(result, "screenshot"); screenshot.is_object()) {
        if (const auto& data = member(screenshot, "data"); data.is_string())
            content.push_back(imageContent(data.get<std::string>(), stringOr(screenshot, "format", "png")));
        structured["screenshot"].erase("data");
    }
    return {{"content", content}, {"structuredContent", structured}, {"isError", false}};
}

json findResult(const json& result)
{
    json structured = result.is_object() ? result : json::object();
    std::string text = observationHeading(result) + "\n";
    const auto& matches = member(result, "matches");
    if (!matches.is_array() || matches.empty()) {
        text += "No element matches.\n";
    } else {
        text += count(member(result, "matchCount")) + " matching";
        if (member(result, "truncated") == true)
            text += ", the first " + std::to_string(matches.size()) + " shown (raise limit for more)";
        text += ":\n";
        for (const auto& match : matches)
            text += stringOr(match, "line", "?") + "\n";
    }
    return {{"content", json::array({textContent(text)})}, {"structuredContent", structured}, {"isError", false}};
}

json zoomResult(const json& result)
{
    const auto& data = member(result, "data");
    if (!data.is_string())
        return errorResult("capture_failed: the provider answered without image data");
    json structured = result;
    structured.erase("data");
    const std::string text = "Window " + count(member(result, "windowId")) + ", region " + dumped(member(result, "region")) + " at scale "
        + count(member(result, "scale")) + ": " + count(member(result, "width")) + " x " + count(member(result, "height")) + " pixels.";
    return {{"content", json::array({imageContent(data.get<std::string>(), stringOr(result, "format", "png")), textContent(text)})},
        {"structuredContent", structured}, {"isError", false}};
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
    case ResultShape::Wait:
    case ResultShape::Batch:
        return observationResult(tool, result);
    case ResultShape::Find:
        return findResult(result);
    case ResultShape::Zoom:
        return zoomResult(result);
    case ResultShape::DesktopState:
        return desktopStateResult(result);
    case ResultShape::WindowImage:
        return windowImageResult(result, method);
    // The device helper's answers are shaped by DeviceToolResults; here they are data.
    case ResultShape::DeviceReply:
    case ResultShape::DeviceImage:
    case ResultShape::DeviceTree:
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
