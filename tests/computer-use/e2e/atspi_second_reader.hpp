#pragma once
// libatspi in the test process: a second reader of what an application exports on the desktop's
// accessibility bus, to check an effect outside the provider. Call atspi_init() first. libatspi
// is for the thread that initialised it.

#include <atspi/atspi.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace orvane::testing {

// Owns one GObject reference from libatspi.
template <typename Object> class AtspiReference {
public:
    explicit AtspiReference(Object* object = nullptr) : object_(object) {}
    ~AtspiReference()
    {
        if (object_)
            g_object_unref(object_);
    }
    AtspiReference(AtspiReference&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    AtspiReference& operator=(AtspiReference&& other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    AtspiReference(const AtspiReference&) = delete;
    AtspiReference& operator=(const AtspiReference&) = delete;

    Object* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Object* object_;
};

// The application of process `pid` among the desktop's children; empty when none is.
inline AtspiReference<AtspiAccessible> applicationOfProcess(pid_t pid)
{
    AtspiReference<AtspiAccessible> desktop(atspi_get_desktop(0));
    const int applications = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int index = 0; index < applications; ++index) {
        AtspiReference<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
        if (application && atspi_accessible_get_process_id(application.get(), nullptr) == static_cast<guint>(pid))
            return application;
    }
    return AtspiReference<AtspiAccessible>();
}

// Depth first from `node` (itself included), at most `maximumDepth` levels down: the first node
// that `matches` accepts; empty when none does.
inline AtspiReference<AtspiAccessible> firstMatching(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& matches,
    int depth = 0)
{
    constexpr int maximumDepth = 32;
    if (!node || depth > maximumDepth)
        return AtspiReference<AtspiAccessible>();
    if (matches(node))
        return AtspiReference<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(node)));
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int index = 0; index < children; ++index) {
        AtspiReference<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, index, nullptr));
        if (auto found = firstMatching(child.get(), matches, depth + 1))
            return found;
    }
    return AtspiReference<AtspiAccessible>();
}

// The node's whole text; absent when it has no text interface.
inline std::optional<std::string> textOf(AtspiAccessible* node)
{
    AtspiReference<AtspiText> text(atspi_accessible_get_text_iface(node));
    if (!text)
        return std::nullopt;
    gchar* contents = atspi_text_get_text(text.get(), 0, -1, nullptr);
    std::string copy = contents ? contents : "";
    g_free(contents);
    return copy;
}

} // namespace orvane::testing
