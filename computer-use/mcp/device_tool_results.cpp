#include "device_tool_results.hpp"

#include "mcp_tool_results.hpp"

#include <cmath>
#include <sstream>

namespace orvane::mcp::DeviceToolResults {

namespace {

using nlohmann::json;

json textContent(const std::string& text)
{
    return {{"type", "text"}, {"text", text}};
}

std::string number(const json& value)
{
    if (!value.is_number())
        return "?";
    const double number = value.get<double>();
    std::ostringstream text;
    if (std::isfinite(number) && number == std::round(number))
        text << static_cast<long long>(number);
    else
        text << number;
    return text.str();
}

// The answer's keys a model can use: the id and the flag belong to the exchange.
json answerData(const json& answer)
{
    json data = json::object();
    for (const auto& [key, value] : answer.items()) {
        if (key != "id" && key != "ok" && key != "message" && key != "frame" && key != "ax_nodes")
            data[key] = value;
    }
    return data;
}

json failure(const McpTool& tool, const json& answer)
{
    std::string text = answer.value("message", std::string("the device helper refused ") + tool.method);
    const std::string reason = answer.value("fallback_reason", std::string());
    if (!reason.empty() && reason != text)
        text += " (" + reason + ")";
    return McpToolResults::errorResult(text);
}

json imageResult(const json& answer)
{
    const auto frame = answer.find("frame");
    if (frame == answer.end() || !frame->is_object() || !(*frame)["data"].is_string())
        return McpToolResults::errorResult("the device helper's capture answer has no frame");
    const json size = {{"width", frame->value("width", 0)}, {"height", frame->value("height", 0)}};
    // The helper reports the screen's size, which the JPEG may be smaller than (max_dim).
    const std::string text = "The device screen (" + number(size["width"]) + "×" + number(size["height"]) + " pixels) as a JPEG.";
    return {{"content", json::array({textContent(text), {{"type", "image"}, {"data", (*frame)["data"]}, {"mimeType", "image/jpeg"}}})},
        {"structuredContent", size}, {"isError", false}};
}

json treeResult(const json& answer)
{
    const json nodes = answer.value("ax_nodes", json::array());
    std::string text = std::to_string(nodes.size()) + " elements on the device screen (index role \"name\" (x, y, width×height)):";
    for (const auto& node : nodes)
        text += "\n" + nodeLine(node);
    return {{"content", json::array({textContent(text)})}, {"structuredContent", {{"nodes", nodes}}}, {"isError", false}};
}

} // namespace

std::string nodeLine(const json& node)
{
    std::string line = number(node.value("index", json())) + " " + node.value("role", std::string());
    const std::string name = node.value("name", std::string());
    if (!name.empty())
        line += " " + json(name).dump();
    line += " (" + number(node.value("x", json())) + ", " + number(node.value("y", json())) + ", " + number(node.value("width", json()))
        + "×" + number(node.value("height", json())) + ")";
    return line;
}

nlohmann::json fromHelperAnswer(const McpTool& tool, const nlohmann::json& answer)
{
    if (!answer.is_object() || answer.value("ok", false) != true)
        return failure(tool, answer);
    if (tool.shape == ResultShape::DeviceImage)
        return imageResult(answer);
    if (tool.shape == ResultShape::DeviceTree)
        return treeResult(answer);
    const json data = answerData(answer);
    std::string text = answer.value("message", std::string("done"));
    if (!data.empty())
        text += " " + data.dump();
    json result = {{"content", json::array({textContent(text)})}, {"isError", false}};
    if (tool.outputSchema)
        result["structuredContent"] = data;
    return result;
}

} // namespace orvane::mcp::DeviceToolResults
