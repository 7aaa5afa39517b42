// "verified" on a real GTK 4 editor (gnome-text-editor) through one session of the built
// provider on a private headless desktop: a selection made in the editor's text view is
// answered with the truth (the view makes the selection and never answers the call that made
// it), checked by a second AT-SPI reader in this process; and a long text typed with foreground
// keys is answered only once all of it was read back, so the answer's own observation already
// holds every character.

#include "editor_session_suite.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string documentTitle = "verified.txt";
const std::string documentText = "hello world again";
// Long enough that an answer read while keys still arrive shows only part of it.
const std::string longText = "The quick brown fox jumps over the lazy dog, 0123456789 times over";

using testing::AtspiReference;

class VerifiedEffectsE2ETest : public testing::EditorSessionSuite<VerifiedEffectsE2ETest> {
protected:
    static void SetUpTestSuite()
    {
        (void)startEditor(testing::ApplicationCatalogue::textEditor, documentTitle, documentText, "the editor's text view",
            [](std::string& lastSeen) {
            const auto area = textView();
            lastSeen = area.is_null() ? "no text entry area" : area.dump();
            return !area.is_null();
        });
    }

    static testing::ProviderAnswer call(const std::string& method, json params)
    {
        params["noScreenshot"] = true;
        return EditorSessionSuite::call(method, params);
    }

    // The editor's text view in a fresh observation (which the provider caches for the action).
    static json textView()
    {
        const auto [state, error] = call("getAppState", {});
        if (!error.empty())
            return nullptr;
        for (const auto& element : state["elements"]) {
            if (element.value("role", "") == "text entry area")
                return element;
        }
        return nullptr;
    }

    // The first selection of the editor's text that holds `marker`, in characters, read with
    // libatspi; none when the text has no selection or cannot be found.
    static std::optional<std::pair<int, int>> selectionSeenByAtspi(const std::string& marker)
    {
        const auto application = testing::applicationOfProcess(editorPid());
        const auto holder = testing::firstMatching(application.get(), [&](AtspiAccessible* node) {
            const auto text = testing::textOf(node);
            return text && text->find(marker) != std::string::npos;
        });
        if (!holder)
            return std::nullopt;
        AtspiReference<AtspiText> text(atspi_accessible_get_text_iface(holder.get()));
        if (atspi_text_get_n_selections(text.get(), nullptr) < 1)
            return std::nullopt;
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, nullptr);
        if (!range)
            return std::nullopt;
        const std::pair selection{range->start_offset, range->end_offset};
        g_free(range);
        return selection;
    }
};

TEST_F(VerifiedEffectsE2ETest, ASelectionTheTextViewMadeIsAnsweredAsMadeAndTypedTextIsReadBackWhole)
{
    const auto view = textView();
    ASSERT_FALSE(view.is_null());

    // GTK 4 makes the selection and leaves the call unanswered: the answer is the selection.
    auto [selected, selectError] = call("selectText", {{"elementIndex", view["index"]}, {"text", "world"}});
    ASSERT_TRUE(selectError.empty()) << selectError;
    EXPECT_EQ(selected["effect"], "confirmed") << selected["action"].dump();
    EXPECT_EQ(selected["action"]["verification"]["state"], "verified");
    EXPECT_EQ(selected["effectDetail"]["actualPreview"], "6:5");
    EXPECT_EQ(selectionSeenByAtspi(documentText), (std::pair{6, 11}));

    // A selection already there is replaced by the new one.
    auto [again, againError] = call("selectText", {{"elementIndex", textView()["index"]}, {"text", "again"}});
    ASSERT_TRUE(againError.empty()) << againError;
    EXPECT_EQ(again["effect"], "confirmed") << again["action"].dump();
    EXPECT_EQ(selectionSeenByAtspi(documentText), (std::pair{12, 17}));

    // Typed over the selection with foreground keys; the answer waits until the whole text is in
    // the view, so its own observation shows all of it.
    auto [typed, typeError] = call("typeText", {{"text", longText}, {"delivery", "foreground"}});
    ASSERT_TRUE(typeError.empty()) << typeError;
    EXPECT_EQ(typed["deliveryPath"], "synthetic") << typed["action"].dump();
    EXPECT_EQ(typed["effect"], "confirmed") << typed["action"].dump();
    EXPECT_EQ(typed["action"]["verification"]["state"], "verified");
    const std::string expected = "hello world " + longText;
    EXPECT_NE(typed["snapshot"].value("treeText", "").find(expected), std::string::npos) << typed["snapshot"].value("treeText", "");
}

} // namespace
} // namespace orvane
