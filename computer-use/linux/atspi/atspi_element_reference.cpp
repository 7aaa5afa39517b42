#include "linux/atspi/atspi_element_reference.hpp"

#include "linux/atspi/atspi_replies.hpp"

namespace orvane {

std::optional<Element> AtspiElementReference::fromReference(GVariant* reference)
{
    auto found = AtspiReplies::reference(reference);
    if (!found)
        return std::nullopt;
    return element(std::move(found->bus), std::move(found->path));
}

} // namespace orvane
