#pragma once
// What the backend may ask of an application, by the toolkit its AT-SPI adaptor belongs to
// (org.a11y.atspi.Application ToolkitName and Version, read once per application).
//
// Adaptors differ in what they can take, and a call one answers can crash another: Qt 5's
// adaptor, inside the application, dies on org.freedesktop.DBus.Properties GetAll, which GTK's
// answers. So only toolkits known to take a call are sent it; a toolkit not in the table gets what
// every adaptor implements (the typed AT-SPI methods and Properties Get), which is what a plain
// screen reader sends.
//
// Pure: no D-Bus, so the table is tested on its own.

#include <string_view>

namespace orvane {

struct AtspiToolkitProfile {
    // Answers org.a11y.atspi.Cache GetItems. Web engines do too, but asking makes their bridges
    // walk the whole document (see AtspiSubtreePrefetch).
    bool bulkReads = false;
    // Answers org.freedesktop.DBus.Properties GetAll on org.a11y.atspi.Accessible.
    bool propertiesGetAll = false;
    // Announces when an object starts or stops showing.
    bool announcesShowing = false;
    // Announces every other change of state (what screen readers follow).
    bool announcesStates = false;
    // Activates its push and toggle buttons only a while after the action (GTK 4 emits
    // "clicked" 250 ms later).
    bool defersButtonActivation = false;

    // The profile of an application whose toolkit answered with this name and version.
    static AtspiToolkitProfile of(std::string_view toolkitName, std::string_view toolkitVersion);
};

} // namespace orvane
