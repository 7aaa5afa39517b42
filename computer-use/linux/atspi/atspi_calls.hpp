#pragma once
// Every AT-SPI method call the backend sends, described once: the interface and member it
// addresses, the type of its arguments, the type its reply must have and the function that reads
// that reply. The live reads, the subtree prefetch, the read preload and the focus search all
// build their requests here, so a reply one of them stored under a call's key is found under the
// same key by the others: a call written differently in two readers would never be answered from
// the store.
//
// A Request is one call with its argument values. Arguments of the calls made for nearly every
// object (the accessible properties read of each, the frame in screen coordinates, the whole
// text) are made once and shared by all threads, as a GVariant is immutable.
//
// Constant data and pure functions; safe on any thread.

#include "linux/atspi/atspi_names.hpp"
#include "linux/atspi/atspi_replies.hpp"
#include "linux/runtime/glib_handles.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::AtspiCalls {

// What is sent and what comes back. `argumentType` is empty for a call without arguments, and
// `replyType` null for a call whose reply is not checked (a property Set).
struct Signature {
    const char* interface;
    const char* member;
    const char* argumentType;
    const char* replyType;

    // AT-SPI's getters (the property getter among them) change nothing; every other member may.
    constexpr bool reads() const { return std::string_view(member).starts_with("Get"); }
};

// A call's signature and the reader of its reply (which takes a reply of the reply type).
template <typename Decoded> struct Call : Signature {
    Decoded (*decode)(GVariant* reply);
};

// The readers of the replies that AtspiReplies has no reader for.
namespace Decode {
// "(u)": GetRole.
std::optional<AtspiRole> role(GVariant* reply);
// "(i)", "(b)", "(ii)": counts, confirmations and ranges.
std::optional<std::int32_t> integer(GVariant* reply);
bool confirmation(GVariant* reply);
std::optional<std::pair<std::int32_t, std::int32_t>> range(GVariant* reply);
// "(a{ss})": GetAttributes.
std::map<std::string, std::string> attributes(GVariant* reply);
// "(v)": a property Get, the value unboxed (null for a reply of another type).
OwnedVariant property(GVariant* reply);
// A reply whose contents are not read.
bool none(GVariant* reply);
} // namespace Decode

using AtspiNames::accessibleInterface;
using AtspiNames::actionInterface;
using AtspiNames::componentInterface;
using AtspiNames::editableTextInterface;
using AtspiNames::hyperlinkInterface;
using AtspiNames::propertiesInterface;
using AtspiNames::selectionInterface;
using AtspiNames::textInterface;

// org.a11y.atspi.Accessible
inline constexpr Call<std::optional<AtspiRole>> getRole{{accessibleInterface, "GetRole", "", "(u)"}, &Decode::role};
inline constexpr Call<AtspiReplies::States> getState{{accessibleInterface, "GetState", "", "(au)"}, &AtspiReplies::states};
inline constexpr Call<AtspiReplies::Interfaces> getInterfaces{{accessibleInterface, "GetInterfaces", "", "(as)"}, &AtspiReplies::interfaces};
inline constexpr Call<std::vector<AtspiReplies::Reference>> getChildren{{accessibleInterface, "GetChildren", "", "(a(so))"},
    &AtspiReplies::children};
inline constexpr Call<std::optional<AtspiReplies::Reference>> getChildAtIndex{{accessibleInterface, "GetChildAtIndex", "(i)", "((so))"},
    &AtspiReplies::child};
inline constexpr Call<std::optional<std::int32_t>> getIndexInParent{{accessibleInterface, "GetIndexInParent", "", "(i)"}, &Decode::integer};
inline constexpr Call<std::map<std::string, std::string>> getAttributes{{accessibleInterface, "GetAttributes", "", "(a{ss})"},
    &Decode::attributes};
inline constexpr Call<std::string> getLocalizedRoleName{{accessibleInterface, "GetLocalizedRoleName", "", "(s)"}, &AtspiReplies::stringReply};
// org.a11y.atspi.Component
inline constexpr Call<std::optional<Rect>> getExtents{{componentInterface, "GetExtents", "(u)", "((iiii))"}, &AtspiReplies::extents};
inline constexpr Call<std::optional<AtspiReplies::Reference>> getAccessibleAtPoint{
    {componentInterface, "GetAccessibleAtPoint", "(iiu)", "((so))"}, &AtspiReplies::child};
inline constexpr Call<bool> grabFocus{{componentInterface, "GrabFocus", "", "(b)"}, &Decode::confirmation};
// org.a11y.atspi.Text
inline constexpr Call<std::string> getText{{textInterface, "GetText", "(ii)", "(s)"}, &AtspiReplies::stringReply};
inline constexpr Call<std::optional<std::int32_t>> getNSelections{{textInterface, "GetNSelections", "", "(i)"}, &Decode::integer};
inline constexpr Call<std::optional<std::int32_t>> getOffsetAtPoint{{textInterface, "GetOffsetAtPoint", "(iiu)", "(i)"}, &Decode::integer};
inline constexpr Call<std::optional<std::pair<std::int32_t, std::int32_t>>> getSelection{{textInterface, "GetSelection", "(i)", "(ii)"},
    &Decode::range};
inline constexpr Call<bool> setCaretOffset{{textInterface, "SetCaretOffset", "(i)", "(b)"}, &Decode::confirmation};
inline constexpr Call<bool> addSelection{{textInterface, "AddSelection", "(ii)", "(b)"}, &Decode::confirmation};
inline constexpr Call<bool> setSelection{{textInterface, "SetSelection", "(iii)", "(b)"}, &Decode::confirmation};
inline constexpr Call<bool> removeSelection{{textInterface, "RemoveSelection", "(i)", "(b)"}, &Decode::confirmation};
// org.a11y.atspi.EditableText
inline constexpr Call<bool> setTextContents{{editableTextInterface, "SetTextContents", "(s)", "(b)"}, &Decode::confirmation};
// org.a11y.atspi.Action
inline constexpr Call<std::vector<std::string>> getActions{{actionInterface, "GetActions", "", "(a(sss))"},
    &AtspiReplies::localizedActionNames};
inline constexpr Call<std::string> getActionName{{actionInterface, "GetName", "(i)", "(s)"}, &AtspiReplies::stringReply};
inline constexpr Call<bool> doAction{{actionInterface, "DoAction", "(i)", "(b)"}, &Decode::confirmation};
// org.a11y.atspi.Hyperlink
inline constexpr Call<std::string> getURI{{hyperlinkInterface, "GetURI", "(i)", "(s)"}, &AtspiReplies::stringReply};
// org.a11y.atspi.Selection
inline constexpr Call<std::optional<AtspiReplies::Reference>> getSelectedChild{{selectionInterface, "GetSelectedChild", "(i)", "((so))"},
    &AtspiReplies::child};
inline constexpr Call<bool> selectChild{{selectionInterface, "SelectChild", "(i)", "(b)"}, &Decode::confirmation};
inline constexpr Call<bool> deselectChild{{selectionInterface, "DeselectChild", "(i)", "(b)"}, &Decode::confirmation};
// org.a11y.atspi.Application, on the application's root
inline constexpr Call<std::string> getApplicationBusAddress{{AtspiNames::applicationInterface, "GetApplicationBusAddress", "", "(s)"},
    &AtspiReplies::stringReply};
// org.a11y.atspi.Cache, on the cache's path: the bulk cache, read by AtspiSubtreePrefetch.
inline constexpr Call<bool> getItems{{AtspiNames::cacheInterface, "GetItems", "", "(a((so)(so)(so)iiassusau))"}, &Decode::none};
// org.freedesktop.DBus.Properties
inline constexpr Call<OwnedVariant> getProperty{{propertiesInterface, "Get", "(ss)", "(v)"}, &Decode::property};
inline constexpr Call<bool> getAllProperties{{propertiesInterface, "GetAll", "(s)", "(a{sv})"}, &Decode::none};
inline constexpr Call<bool> setProperty{{propertiesInterface, "Set", "(ssv)", nullptr}, &Decode::none};

// One call with its argument values (null for none); the arguments are owned or shared.
struct Request {
    const Signature* call;
    OwnedVariant arguments;
};

// The requests of the calls without arguments.
Request request(const Signature& call);
// The calls taking one index or offset: GetChildAtIndex, GetName, DoAction, GetSelection,
// RemoveSelection, SetCaretOffset, SelectChild, DeselectChild, GetSelectedChild.
Request indexed(const Signature& call, std::int32_t index);
// GetExtents in screen coordinates, the only ones asked.
Request screenExtents();
// GetAccessibleAtPoint of a point in screen coordinates.
Request accessibleAtPoint(std::int32_t x, std::int32_t y);
// GetOffsetAtPoint at a point in screen coordinates.
Request offsetAtPoint(std::int32_t x, std::int32_t y);
// GetText of the whole text.
Request wholeText();
// GetURI of the object's first anchor.
Request firstURI();
// AddSelection, SetSelection of the first selection.
Request addedSelection(std::int32_t start, std::int32_t end);
Request firstSelectionSet(std::int32_t start, std::int32_t end);
Request textContents(const std::string& text);
// A property Get: of the Accessible interface (Name, Description, ChildCount and Parent shared),
// or of another one (Value's CurrentValue, Action's NActions, Text's CaretOffset,
// Application's ToolkitName and Version).
Request property(const char* interface, const char* name);
Request accessibleProperty(const char* name);
// GetAll of the Accessible interface's properties.
Request accessibleProperties();
// A property Set; `value` is a floating value (taken).
Request propertySet(const char* interface, const char* name, GVariant* value);

} // namespace orvane::AtspiCalls
