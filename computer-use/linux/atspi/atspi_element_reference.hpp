#pragma once
// The element handle of the AT-SPI backend: an object's bus name and path. The system-wide
// element and the element handed out for a pid without an application name no object (an empty
// bus name). Immutable; safe on any thread.

#include "platform/accessibility_service.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>

namespace orvane {

class AtspiElementReference final : public ElementReference {
public:
    AtspiElementReference(std::string busName, std::string path) : busName_(std::move(busName)), path_(std::move(path)) {}
    bool equals(const ElementReference& other) const override
    {
        const auto* atspi = dynamic_cast<const AtspiElementReference*>(&other);
        return atspi && atspi->busName_ == busName_ && atspi->path_ == path_;
    }
    std::size_t hash() const override { return std::hash<std::string>()(busName_) ^ (std::hash<std::string>()(path_) * 31); }
    const std::string& busName() const { return busName_; }
    const std::string& path() const { return path_; }
    // The system-wide element names no object.
    bool isSystemWide() const { return busName_.empty() && path_ == "system-wide"; }

    static Element element(std::string busName, std::string path)
    {
        return Element(std::make_shared<AtspiElementReference>(std::move(busName), std::move(path)));
    }
    // The element of a "(so)" reference; absent for the null path, which marks "no object".
    static std::optional<Element> fromReference(GVariant* reference);

private:
    std::string busName_;
    std::string path_;
};

} // namespace orvane
