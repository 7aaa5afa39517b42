#pragma once
// A cursor overlay for tests: logs what it was asked to show. Thread-safe.

#include "core/actions/action_argument_validation.hpp"
#include "platform/agent_cursor_overlay.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orvane {

class ScriptedCursorOverlay final : public AgentCursorOverlay {
public:
    void showMove(Point to) override { log("move " + point(to)); }
    void showClick(Point at, MouseButtonSelection button, int count) override
    {
        log("click " + point(at) + " " + rawValue(button) + " " + std::to_string(count));
    }
    void highlightRect(Rect rect) override { log("highlight " + point(rect.origin)); }
    void hideNow() override { log("hide"); }

    // "move x,y", "click x,y button count", "highlight x,y", "hide", in call order.
    std::vector<std::string> calls() const
    {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    static std::string point(Point at)
    {
        auto number = [](double value) {
            auto text = std::to_string(value);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
            return text;
        };
        return number(at.x) + "," + number(at.y);
    }
    void log(std::string call)
    {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

} // namespace orvane
