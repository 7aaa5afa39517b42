#pragma once
// sim-view started by a test on a desktop's display, with the page address it printed. Closing
// its standard input ends it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.hpp"
#include "support/headless_desktop.hpp"

namespace orvane::simhelper {

struct SimViewProcess {
    static constexpr auto addressBound = std::chrono::seconds(15);
    static constexpr auto exitBound = std::chrono::seconds(10);

    std::unique_ptr<testing::ChildProcess> process;
    std::string url;
    int port = 0;

    // Nothing with `error` when it did not start or printed no 127.0.0.1 address.
    static std::optional<SimViewProcess> start(const testing::HeadlessDesktop& desktop, std::string& error)
    {
        testing::ChildOptions options;
        options.environment = desktop.environment();
        options.pipeInput = true;
        options.pipeOutput = true;
        SimViewProcess view;
        view.process = testing::ChildProcess::spawn({ORVANE_SIM_VIEW_PATH, "--udid", desktop.display()}, options, error);
        if (!view.process)
            return std::nullopt;
        auto line = view.process->readOutputLine(addressBound);
        const std::string prefix = "http://127.0.0.1:";
        if (!line || line->rfind(prefix, 0) != 0) {
            error = "sim-view printed no local address" + (line ? ": " + *line : std::string());
            return std::nullopt;
        }
        view.url = *line;
        view.port = std::stoi(line->substr(prefix.size()));
        return view;
    }

    // Its exit code once its input is closed, or nothing when it did not end in time.
    std::optional<int> stop()
    {
        process->closeInput();
        auto status = process->wait(exitBound);
        if (!status)
            return std::nullopt;
        return testing::exitCodeOf(*status);
    }
};

} // namespace orvane::simhelper
