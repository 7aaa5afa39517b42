// A stand-in for the device helper in the MCP server's tests: reads JSON command lines and
// answers from a fixed script, with the helper's framing (one JSON object per line, the
// command's id echoed). "capture_still" first writes a stream event and an answer to another
// id, which a client must skip; "ax_tree" fails as the helper does; "crash" ends the process
// without an answer; "hang" is never answered. It ends at end of input, as the helper does.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

int main()
{
    using nlohmann::json;
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto command = json::parse(line, nullptr, false);
        if (!command.is_object())
            continue;
        const std::string cmd = command.value("cmd", "");
        json answer = {{"id", command.value("id", json())}, {"ok", true}};
        if (cmd == "crash")
            _exit(3);
        if (cmd == "hang")
            continue;
        if (cmd == "attach") {
            answer["message"] = "attached";
            answer["udid"] = command.value("udid", "");
            answer["pid"] = getpid();
        } else if (cmd == "capture_still") {
            std::cout << json{{"event", "frame"}, {"data", "AAAA"}, {"seq", 1}}.dump() << "\n";
            std::cout << json{{"id", -1}, {"ok", true}, {"message", "pong"}}.dump() << "\n";
            answer["message"] = "frame_captured";
            answer["frame"] = {{"data", "/9j/4AAQ"}, {"width", 2}, {"height", 1}, {"seq", 1}, {"mime", "image/jpeg"}};
        } else if (cmd == "ax_tree") {
            answer = {{"id", command["id"]}, {"ok", false}, {"message", "AX tree unavailable"}, {"fallback_reason", "no bus"}};
        } else {
            answer["message"] = cmd + "_done";
            answer["params"] = command;
        }
        std::cout << answer.dump() << std::endl;
    }
    return 0;
}
