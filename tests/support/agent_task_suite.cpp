#include "agent_task_suite.hpp"

#include "file_text.hpp"
#include "task_agent.hpp"

#include <filesystem>
#include <fstream>

namespace orvane::testing {
namespace {

using nlohmann::json;
using ObservationCharacters::indexOfFirstLine;

// The economical agent's budget where it reads a tree at all: the least the provider takes.
constexpr int economicalTreeChars = 500;
// More than any task's window has elements of the role it asks for.
constexpr int findLimit = 40;

std::string treeText(const json& answer)
{
    return answer["snapshot"].value("treeText", "");
}

long elementIn(const json& answer, const std::vector<std::string_view>& parts, const std::string& what)
{
    const auto index = indexOfFirstLine(treeText(answer), parts);
    if (!index)
        throw TaskFailure(what + " is not in the tree the agent read");
    return *index;
}

// The index of the first match whose line holds `part`.
long matchIn(const json& found, std::string_view part, const std::string& what)
{
    for (const auto& match : found["matches"]) {
        if (match.value("line", "").find(part) != std::string::npos)
            return match["index"].get<long>();
    }
    throw TaskFailure(what + " is not among the elements find answered");
}

json step(const std::string& method, json params)
{
    return {{"method", method}, {"params", std::move(params)}};
}

// A batch answer's failure, named by its step.
void requireCompleted(const json& batch)
{
    if (batch["stoppedAt"].is_null())
        return;
    const auto stopped = batch["stoppedAt"].get<int>();
    const auto& steps = batch["steps"];
    throw TaskFailure("the batch stopped at step " + std::to_string(stopped) + ": "
        + (stopped >= 0 && stopped < static_cast<int>(steps.size()) ? steps[stopped].dump() : batch.dump()));
}

TaskRun finished(const TaskAgent& agent, std::string failure)
{
    return {failure.empty(), std::move(failure), agent.count(), agent.requests()};
}

template <typename Steps> TaskRun runWith(client::ProviderSession& session, pid_t pid, Steps steps)
{
    TaskAgent agent(session, "pid:" + std::to_string(pid));
    try {
        steps(agent);
    } catch (const TaskFailure& failure) {
        return finished(agent, failure.what());
    } catch (const std::exception& failure) {
        return finished(agent, std::string("unexpected answer: ") + failure.what());
    }
    return finished(agent, "");
}

// The params with the screenshot left out: the agent reads text.
json with(json params)
{
    params["noScreenshot"] = true;
    return params;
}

json quiet()
{
    return with(json::object());
}

// Calculator: a product by its buttons; the display shows it.
AgentTask calculatorTask()
{
    AgentTask task{"calculator: a product by its buttons", ApplicationCatalogue::calculator(), "button = =", {}};
    task.run = [](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const std::vector<std::string> keys = mode == TaskMode::fullTrees ? std::vector<std::string>{"1", "2", "×", "7", "="}
                                                                          : std::vector<std::string>{"2", "3", "×", "4", "="};
        const std::string result = mode == TaskMode::fullTrees ? "84" : "92";
        const std::string shown = "text entry area (settable) " + result + ",";
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                auto state = agent.read("getAppState", quiet());
                state = agent.read("click", with({{"elementIndex", elementIn(state, {"button Clear Display"}, "the Clear button")}}));
                for (const auto& key : keys) {
                    const auto button = " button " + key + " " + key;
                    state = agent.read("click", with({{"elementIndex", elementIn(state, {button}, "the " + key + " button")}}));
                }
                agent.readUntil("the result " + result, "getAppState", quiet(),
                    [&](const json& answer) { return treeText(answer).find(shown) != std::string::npos; });
            } else {
                const auto buttons = agent.read("find", {{"role", "button"}, {"limit", findLimit}});
                json steps = json::array({step("click", {{"elementIndex", matchIn(buttons, "button Clear Display", "the Clear button")}})});
                for (const auto& key : keys)
                    steps.push_back(step("click",
                        {{"elementIndex", matchIn(buttons, " button " + key + " " + key, "the " + key + " button")}}));
                steps.push_back(step("waitFor", {{"condition", "appears"}, {"role", "text entry area"}, {"text", shown}}));
                requireCompleted(agent.read("batch", with({{"steps", steps}, {"treeDiff", true}})));
            }
            const auto display = agent.check("find", {{"role", "text entry area"}, {"text", shown}});
            if (display["matchCount"] != 1)
                throw TaskFailure("the display does not show " + result);
        });
    };
    return task;
}

// Text Editor: a note typed and saved under a new name through its Save As dialog; the file on
// disk holds it.
AgentTask saveDialogTask(const std::string& folder)
{
    const auto draft = folder + "/agent-draft.txt";
    std::ofstream(draft) << "draft\n";
    AgentTask task{"text editor: type a note, save it as a new file", ApplicationCatalogue::textEditor(draft), "text entry area", {}};
    task.run = [folder](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const std::string note = std::string("Note saved by the ") + taskModeName(mode) + " agent";
        const auto saved = folder + "/agent-note-" + taskModeName(mode) + ".txt";
        const json foreground = {{"delivery", "foreground"}, {"noScreenshot", true}};
        auto keys = [&](json params) {
            params.update(foreground);
            return params;
        };
        return runWith(session, pid, [&](TaskAgent& agent) {
            std::uint32_t dialog = 0;
            if (mode == TaskMode::fullTrees) {
                agent.read("getAppState", quiet());
                agent.read("hotkey", keys({{"key", "ctrl+a"}}));
                agent.read("typeText", keys({{"text", note}}));
                agent.read("hotkey", keys({{"key", "ctrl+shift+s"}}));
                std::optional<std::uint32_t> found;
                agent.readUntil("the Save As dialog", "listWindows", json::object(), [&](const json& windows) {
                    for (const auto& window : windows["windows"]) {
                        if (window.value("title", "").find("Save As") != std::string::npos)
                            found = window["id"].get<std::uint32_t>();
                    }
                    return found.has_value();
                });
                dialog = *found;
                auto state = agent.readUntil("the dialog's name field", "getAppState", with({{"windowId", dialog}}),
                    [](const json& answer) { return treeText(answer).find("text field (settable) Name") != std::string::npos; });
                elementIn(state, {"text field (settable) Name"}, "the name field");
            } else {
                requireCompleted(agent.read("batch",
                    with({{"steps",
                              json::array({step("hotkey", keys({{"key", "ctrl+a"}})), step("typeText", keys({{"text", note}})),
                                  step("hotkey", keys({{"key", "ctrl+shift+s"}}))})},
                        {"treeDiff", true}})));
                const auto opened
                    = agent.read("waitFor", {{"condition", "windowTitle"}, {"title", "Save As"}, {"maxTreeChars", economicalTreeChars}});
                dialog = opened["snapshot"]["window"]["id"].get<std::uint32_t>();
            }
            // The name field has the keyboard focus when the dialog opens.
            const std::vector<std::pair<std::string, json>> inDialog
                = {{"hotkey", {{"key", "ctrl+a"}}}, {"typeText", {{"text", saved}}}, {"pressKey", {{"key", "return"}}}};
            if (mode == TaskMode::fullTrees) {
                for (const auto& [method, params] : inDialog) {
                    auto request = keys(params);
                    request["windowId"] = dialog;
                    agent.read(method, request);
                }
            } else {
                json steps = json::array();
                for (const auto& [method, params] : inDialog)
                    steps.push_back(step(method, keys(params)));
                requireCompleted(agent.read("batch", with({{"steps", steps}, {"windowId", dialog}, {"maxTreeChars", economicalTreeChars}})));
            }
            waitUntil("the saved file " + saved, [&](std::string& lastSeen) {
                lastSeen = fileText(saved);
                return lastSeen.find(note) != std::string::npos;
            });
        });
    };
    return task;
}

// Chromium: a form filled in and sent; the page's title tells what it received.
AgentTask browserFormTask(const HeadlessDesktop& desktop)
{
    const auto page = desktop.folder() + "/agent-form.html";
    std::ofstream(page) << "<!doctype html><html><head><title>Agent Form</title></head><body>"
                           "<h1>Visitor registration</h1><form id=\"form\">"
                           "<p><label for=\"name\">Full name</label> <input id=\"name\" type=\"text\"></p>"
                           "<p><label for=\"city\">Home city</label> <input id=\"city\" type=\"text\"></p>"
                           "<p><button type=\"submit\">Send form</button></p></form>"
                           "<script>document.getElementById('form').addEventListener('submit', function (event) {"
                           "event.preventDefault();"
                           "document.title = 'Sent ' + document.getElementById('name').value + ' from ' + document.getElementById('city').value;"
                           "});</script></body></html>\n";
    AgentTask task{"browser: fill in a form and send it",
        ApplicationCatalogue::chromium(desktop, "file://" + page, "Agent Form", "agent-tasks-chromium"), "Send form", {}};
    task.run = [&desktop](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const std::string name = mode == TaskMode::fullTrees ? "Ada Lovelace" : "Grace Hopper";
        const std::string city = mode == TaskMode::fullTrees ? "London" : "Arlington";
        const std::string title = "Sent " + name + " from " + city;
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                auto state = agent.read("getAppState", quiet());
                state = agent.read("setValue",
                    with({{"elementIndex", elementIn(state, {"text field", "Full name"}, "the name field")}, {"value", name},
                        {"delivery", "foreground"}}));
                state = agent.read("setValue",
                    with({{"elementIndex", elementIn(state, {"text field", "Home city"}, "the city field")}, {"value", city},
                        {"delivery", "foreground"}}));
                agent.read("click", with({{"elementIndex", elementIn(state, {"button Send form"}, "the Send button")}}));
                agent.readUntil("the title " + title, "getAppState", quiet(),
                    [&](const json& answer) { return treeText(answer).find("Window: \"" + title) != std::string::npos; });
            } else {
                const auto fields = agent.read("find", {{"role", "text field"}});
                const auto send = agent.read("find", {{"role", "button"}, {"name", "Send form"}, {"from", "latest"}});
                requireCompleted(agent.read("batch",
                    with({{"steps",
                              json::array({step("setValue",
                                               {{"elementIndex", matchIn(fields, "Full name", "the name field")}, {"value", name},
                                                   {"delivery", "foreground"}}),
                                  step("setValue",
                                      {{"elementIndex", matchIn(fields, "Home city", "the city field")}, {"value", city},
                                          {"delivery", "foreground"}}),
                                  step("click", {{"elementIndex", matchIn(send, "Send form", "the Send button")}}),
                                  step("waitFor", {{"condition", "windowTitle"}, {"title", title}})})},
                        {"treeDiff", true}})));
            }
            // The title as the X server has it, read past the provider.
            if (!desktop.waitForWindow(title, TaskAgent::effectBoundMilliseconds))
                throw TaskFailure("no window titled '" + title + "' showed");
        });
    };
    return task;
}

// Writer: a sentence typed into the document; the document shows it.
AgentTask writerTask(const HeadlessDesktop& desktop)
{
    const auto document = ApplicationCatalogue::writeDocument(desktop, "agent-writer.txt", "The harbour log begins here.\n");
    AgentTask task{"word processor: type a sentence into the document",
        ApplicationCatalogue::writer(desktop, document, "agent-writer", "agent-tasks-libreoffice-profile"), "harbour log", {}};
    task.run = [](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const std::string sentence = std::string("The ") + taskModeName(mode) + " agent wrote this sentence. ";
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                auto state = agent.read("getAppState", quiet());
                const auto paragraph = elementIn(state, {"text entry area", "harbour log"}, "the document's paragraph");
                agent.read("click", with({{"elementIndex", paragraph}}));
                agent.read("typeText", with({{"text", sentence}, {"delivery", "foreground"}}));
                agent.readUntil("the typed sentence", "getAppState", quiet(),
                    [&](const json& answer) { return treeText(answer).find(sentence) != std::string::npos; });
            } else {
                const auto paragraph = agent.read("find", {{"role", "text entry area"}, {"text", "harbour log"}, {"limit", 1}});
                if (paragraph["matchCount"] == 0)
                    throw TaskFailure("no paragraph of the document was found");
                requireCompleted(agent.read("batch",
                    with({{"steps",
                              json::array({step("click", {{"elementIndex", paragraph["matches"][0]["index"]}}),
                                  step("typeText", {{"text", sentence}, {"delivery", "foreground"}}),
                                  step("waitFor", {{"condition", "appears"}, {"role", "text entry area"}, {"text", sentence}, {"limit", 1}})})},
                        {"treeDiff", true}})));
            }
            const auto shown = agent.check("find", {{"role", "text entry area"}, {"text", sentence}});
            if (shown["matchCount"] == 0)
                throw TaskFailure("the document does not hold the sentence");
        });
    };
    return task;
}

// xterm (no accessibility): a command typed in the foreground writes a file.
AgentTask terminalTask(const std::string& folder)
{
    AgentTask task{"terminal: run a command that writes a file", {{"xterm", "-T", "Agent Terminal", "-e", "sh"}, "Agent Terminal"},
        "standard window Agent Terminal", {}};
    task.run = [folder](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const auto written = folder + "/agent-terminal-" + taskModeName(mode) + ".txt";
        const std::string line = std::string("written by the ") + taskModeName(mode) + " agent";
        const std::string command = "echo '" + line + "' > '" + written + "'";
        const json foreground = {{"delivery", "foreground"}, {"noScreenshot", true}};
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                // Without accessibility a plain agent looks at the screenshot to see the prompt.
                agent.read("getAppState", json::object());
                auto typed = json{{"text", command}};
                typed.update(foreground);
                agent.read("typeText", typed);
                auto enter = json{{"key", "return"}};
                enter.update(foreground);
                agent.read("pressKey", enter);
                agent.read("getAppState", json::object());
            } else {
                requireCompleted(agent.read("batch",
                    with({{"steps",
                              json::array({step("typeText", {{"text", command}, {"delivery", "foreground"}}),
                                  step("pressKey", {{"key", "return"}, {"delivery", "foreground"}})})},
                        {"treeDiff", true}})));
            }
            waitUntil("the file " + written, [&](std::string& lastSeen) {
                lastSeen = fileText(written);
                return lastSeen == line + "\n";
            });
        });
    };
    return task;
}

// FeatherPad: a file's text replaced and saved in place; the file on disk holds the new text.
AgentTask featherpadTask(const std::string& folder)
{
    const auto notes = folder + "/agent-notes.txt";
    std::ofstream(notes) << "old notes\n";
    AgentTask task{"featherpad: rewrite a file and save it", ApplicationCatalogue::featherpad(notes), "text entry area", {}};
    task.run = [notes](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const std::string text = std::string("Notes rewritten by the ") + taskModeName(mode) + " agent";
        const json foreground = {{"delivery", "foreground"}, {"noScreenshot", true}};
        auto keys = [&](json params) {
            params.update(foreground);
            return params;
        };
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                auto state = agent.read("getAppState", quiet());
                state = agent.read("click", with({{"elementIndex", elementIn(state, {"text entry area"}, "the text area")}}));
                agent.read("hotkey", keys({{"key", "ctrl+a"}}));
                agent.read("typeText", keys({{"text", text}}));
                agent.read("hotkey", keys({{"key", "ctrl+s"}}));
            } else {
                const auto area = agent.read("find", {{"role", "text entry area"}, {"limit", 1}});
                if (area["matchCount"] == 0)
                    throw TaskFailure("no text area was found");
                requireCompleted(agent.read("batch",
                    with({{"steps",
                              json::array({step("click", {{"elementIndex", area["matches"][0]["index"]}}),
                                  step("hotkey", keys({{"key", "ctrl+a"}})), step("typeText", keys({{"text", text}})),
                                  step("hotkey", keys({{"key", "ctrl+s"}}))})},
                        {"treeDiff", true}})));
            }
            waitUntil("the saved text in " + notes, [&](std::string& lastSeen) {
                lastSeen = fileText(notes);
                return lastSeen.find(text) != std::string::npos;
            });
        });
    };
    return task;
}

// PCManFM-Qt: a folder made through its Create Folder dialog; the folder is on disk.
AgentTask fileManagerTask(const std::string& folder)
{
    const auto files = folder + "/agent-files";
    std::filesystem::create_directories(files);
    AgentTask task{"file manager: make a folder through its dialog", {{"pcmanfm-qt", files}, "agent-files"}, "menu item File", {}};
    task.run = [files](client::ProviderSession& session, pid_t pid, TaskMode mode) {
        const auto name = std::string("folder-of-the-") + taskModeName(mode) + "-agent";
        const json open = {{"key", "ctrl+shift+n"}, {"delivery", "foreground"}, {"noScreenshot", true}};
        const std::string nameField = "text field (settable) Please enter a new folder name";
        return runWith(session, pid, [&](TaskAgent& agent) {
            if (mode == TaskMode::fullTrees) {
                agent.read("getAppState", quiet());
                agent.read("hotkey", open);
                std::optional<std::uint32_t> dialog;
                agent.readUntil("the Create Folder dialog", "listWindows", json::object(), [&](const json& windows) {
                    for (const auto& window : windows["windows"]) {
                        if (window.value("title", "").find("Create Folder") != std::string::npos)
                            dialog = window["id"].get<std::uint32_t>();
                    }
                    return dialog.has_value();
                });
                auto state = agent.readUntil("the dialog's name field", "getAppState", with({{"windowId", *dialog}}),
                    [&](const json& answer) { return treeText(answer).find(nameField) != std::string::npos; });
                state = agent.read("setValue",
                    with({{"windowId", *dialog}, {"elementIndex", elementIn(state, {nameField}, "the name field")}, {"value", name}}));
                agent.read("click", with({{"windowId", *dialog}, {"elementIndex", elementIn(state, {"button OK"}, "the OK button")}}));
            } else {
                // The key and the wait for the dialog in one request: one observation, the dialog's
                // tree, small enough that the budget keeps all of it.
                const auto dialog = agent.read("batch",
                    with({{"maxTreeChars", economicalTreeChars},
                        {"steps",
                            json::array({step("hotkey", open), step("waitFor", {{"condition", "windowTitle"}, {"title", "Create Folder"}})})}}));
                requireCompleted(dialog);
                const auto window = dialog["snapshot"]["window"]["id"].get<std::uint32_t>();
                requireCompleted(agent.read("batch",
                    with({{"windowId", window}, {"treeDiff", true},
                        {"steps",
                            json::array({step("setValue", {{"elementIndex", elementIn(dialog, {nameField}, "the name field")}, {"value", name}}),
                                step("click", {{"elementIndex", elementIn(dialog, {"button OK"}, "the OK button")}})})}})));
            }
            waitUntil("the folder " + files + "/" + name, [&](std::string& lastSeen) {
                lastSeen.clear();
                for (const auto& entry : std::filesystem::directory_iterator(files))
                    lastSeen += entry.path().filename().string() + " ";
                return std::filesystem::is_directory(files + "/" + name);
            });
        });
    };
    return task;
}

} // namespace

const char* taskModeName(TaskMode mode)
{
    return mode == TaskMode::fullTrees ? "full-tree" : "economical";
}

std::string awaitTaskApplication(client::ProviderSession& session, pid_t pid, const AgentTask& task)
{
    TaskAgent agent(session, "pid:" + std::to_string(pid));
    try {
        waitUntil("the tree of " + task.name + " with '" + task.readyText + "'", [&](std::string& lastSeen) {
            try {
                lastSeen = treeText(agent.check("getAppState", quiet()));
            } catch (const TaskFailure& failure) {
                lastSeen = failure.what();
            }
            return lastSeen.find(task.readyText) != std::string::npos;
        });
    } catch (const TaskFailure& failure) {
        return failure.what();
    }
    return "";
}

std::vector<AgentTask> agentTaskSuite(const HeadlessDesktop& desktop)
{
    const auto& folder = desktop.folder();
    return {calculatorTask(), saveDialogTask(folder), browserFormTask(desktop), writerTask(desktop), terminalTask(folder),
        featherpadTask(folder), fileManagerTask(folder)};
}

} // namespace orvane::testing
