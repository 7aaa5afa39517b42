#include "atspi_toolkit_calls.hpp"

namespace orvane {

AtspiToolkitCalls AtspiToolkitCalls::of(std::string_view toolkitName)
{
    AtspiToolkitCalls calls;
    const bool gecko = toolkitName == "Gecko";
    calls.listsActions = !gecko;
    calls.textInBlocks = gecko;
    calls.listsHiddenChildren = gecko;
    calls.announcesEveryChange = !gecko;
    calls.showsUnfinishedDocuments = gecko;
    return calls;
}

AtspiToolkitCalls AtspiToolkitCalls::unnamed()
{
    AtspiToolkitCalls calls;
    calls.listsActions = false;
    return calls;
}

} // namespace orvane
