#pragma once
// A suite of one real editor showing one document of the desktop's folder, driven through one
// session of the built provider, with a second reader (libatspi in this process, on the desktop's
// accessibility bus) that checks what the provider answered against what the editor exports.
// The suite's set-up calls startEditor(); its requests name the editor by its pid.

#include "atspi_second_reader.hpp"
#include "support/desktop_suite.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::testing {

template <typename Suite> class EditorSessionSuite : public DesktopSuite<Suite> {
protected:
    using Base = DesktopSuite<Suite>;

    // Writes `documentText` into `documentName`, launches `editor` on it (a catalogue entry for a
    // document path), starts the second reader and the provider, then waits within the editor's
    // tree bound until `ready` holds; false with the reason kept.
    static bool startEditor(const std::function<DesktopApplication(const std::string& documentPath)>& editor, const std::string& documentName,
        const std::string& documentText, const std::string& what, const std::function<bool(std::string& lastSeen)>& ready)
    {
        if (!Base::startDesktop())
            return false;
        // The second reader talks to the desktop's buses from this process.
        Base::desktop_->useInThisProcess();
        const auto application = editor(ApplicationCatalogue::writeDocument(*Base::desktop_, documentName, documentText));
        editorName_ = application.windowTitle;
        if (!Base::launchApplications({application}))
            return false;
        (void)atspi_init();
        atspiStarted_ = true;
        if (!Base::startProvider())
            return false;
        return Base::waitUntilReady(what, application.treeBound, ready);
    }

    static void TearDownTestSuite()
    {
        Base::provider_.reset();
        if (atspiStarted_)
            atspi_exit();
        atspiStarted_ = false;
        Base::endDesktop();
    }

    static pid_t editorPid() { return Base::pidOf(editorName_); }

    // One request about the editor.
    static ProviderAnswer call(const std::string& method, nlohmann::json params)
    {
        params["app"] = "pid:" + std::to_string(editorPid());
        return Base::providerCall(method, params);
    }

private:
    static inline std::string editorName_;
    static inline bool atspiStarted_ = false;
};

} // namespace orvane::testing
