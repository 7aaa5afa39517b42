// "find" and "waitFor" on a real editor (mousepad) through one session of the built provider on
// a private headless desktop. The change a wait ends on comes from outside the provider (keys
// from the X server while it waits), and the text the answer shows is checked against what a
// second AT-SPI reader in this process reads back.

#include "editor_session_suite.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
// The X11 headers last: Xlib's macros (None, Bool, Status) break headers included after them.
#include "linux/x11/x11_connection.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string documentTitle = "queries.txt";
const std::string documentText = "first line";
// Long after the wait began, short of its timeout.
constexpr auto changeDelay = 400ms;

class ObservationQueriesE2ETest : public testing::EditorSessionSuite<ObservationQueriesE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        (void)startEditor(testing::ApplicationCatalogue::mousepad, documentTitle, documentText, "the editor's text view",
            [](std::string& lastSeen) {
            const auto [found, error] = call("find", {{"role", "text entry area"}, {"match", "exact"}});
            lastSeen = error.empty() ? found.dump().substr(0, 300) : error;
            return error.empty() && found["matchCount"] == 1;
        });
    }

    // The editor's text view as the second reader finds it; empty when it does not.
    static testing::AtspiReference<AtspiAccessible> textView()
    {
        const auto application = testing::applicationOfProcess(editorPid());
        return testing::firstMatching(application.get(),
            [](AtspiAccessible* node) { return atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_TEXT; });
    }

    static bool writeText(const std::string& text)
    {
        const auto view = textView();
        testing::AtspiReference<AtspiEditableText> editable(view ? atspi_accessible_get_editable_text_iface(view.get()) : nullptr);
        return editable && atspi_editable_text_set_text_contents(editable.get(), text.c_str(), nullptr);
    }

    static std::string readText()
    {
        const auto view = textView();
        return view ? testing::textOf(view.get()).value_or("") : "";
    }
};

TEST_F(ObservationQueriesE2ETest, FindAnswersTheTextViewWithAnIndexTheNextActionTakes)
{
    const auto [found, error] = call("find", {{"role", "text entry area"}, {"match", "exact"}});
    ASSERT_EQ(error, "");
    ASSERT_EQ(found["matchCount"], 1);
    const auto& view = found["matches"][0];
    EXPECT_EQ(view["value"], documentText);
    EXPECT_FALSE(found["snapshot"].contains("treeText"));

    const auto [none, noneError] = call("find", {{"name", "no such element anywhere"}});
    EXPECT_EQ(noneError, "");
    EXPECT_EQ(none["matchCount"], 0);

    // The index belongs to the snapshot find observed: an action on it reaches the view.
    const auto [typed, typeError]
        = call("setValue", {{"elementIndex", view["index"]}, {"value", "set through find"}, {"noScreenshot", true}});
    ASSERT_EQ(typeError, "");
    EXPECT_EQ(readText(), "set through find");
}

TEST_F(ObservationQueriesE2ETest, WaitForEndsOnTheObservationThatShowsAChangeMadeElsewhere)
{
    ASSERT_TRUE(writeText("before the wait"));
    // The keys come from the X server while the provider waits (libatspi is not for a second
    // thread of this process); the text view has the keyboard focus.
    std::thread typist([] {
        std::this_thread::sleep_for(changeDelay);
        auto x11 = X11Connection::open();
        if (!x11)
            return;
        x11->use([](Display* display, X11Connection::ErrorTrap&) {
            const auto keycode = XKeysymToKeycode(display, XK_z);
            for (int press = 0; press < 2; ++press) {
                XTestFakeKeyEvent(display, keycode, True, CurrentTime);
                XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            }
            XFlush(display);
        });
    });
    const auto [answer, error]
        = call("waitFor", {{"condition", "value"}, {"role", "text entry area"}, {"expectedValue", "zz"}, {"timeoutMs", 10000}});
    typist.join();
    ASSERT_EQ(error, "");
    EXPECT_EQ(answer["waitFor"]["held"], true);
    const auto seen = answer["waitFor"]["matches"][0].value("value", "");
    EXPECT_NE(seen.find("zz"), std::string::npos) << seen;
    EXPECT_EQ(readText(), seen);

    // Nothing changes: the wait ends at its timeout, naming what it saw last.
    const auto [timedOut, timeoutError] = call("waitFor", {{"condition", "disappears"}, {"role", "text entry area"}, {"timeoutMs", 500}});
    EXPECT_TRUE(timedOut.is_null());
    EXPECT_TRUE(timeoutError.starts_with("wait_timeout: the condition disappears (role 'text entry area') did not hold within 500 ms; "
                                         "the last observation ("))
        << timeoutError;
}

} // namespace
} // namespace orvane
