#include "mcp_tool_table.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace orvane::mcp::McpToolTable {

namespace {

using nlohmann::json;

// The largest window number: the provider reads window ids as unsigned 32-bit integers.
constexpr std::uint32_t largestWindowId = 0xFFFFFFFFu;

json text(const std::string& description)
{
    return {{"type", "string"}, {"description", description}};
}

json nonEmptyText(const std::string& description)
{
    return {{"type", "string"}, {"minLength", 1}, {"description", description}};
}

json number(const std::string& description)
{
    return {{"type", "number"}, {"description", description}};
}

json wholeNumber(const std::string& description, std::int64_t minimum)
{
    return {{"type", "integer"}, {"minimum", minimum}, {"description", description}};
}

json flag(const std::string& description)
{
    return {{"type", "boolean"}, {"description", description}};
}

json choice(const std::string& description, std::initializer_list<const char*> choices)
{
    json values = json::array();
    for (const char* value : choices)
        values.push_back(value);
    return {{"type", "string"}, {"enum", values}, {"description", description}};
}

using Property = std::pair<std::string, json>;
using Properties = std::vector<Property>;

Properties operator+(Properties left, const Properties& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

json objectSchema(const Properties& properties, std::initializer_list<const char*> required)
{
    json schema = {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}};
    for (const auto& [key, property] : properties)
        schema["properties"][key] = property;
    if (required.size() > 0) {
        schema["required"] = json::array();
        for (const char* key : required)
            schema["required"].push_back(key);
    }
    return schema;
}

Properties windowTarget()
{
    json windowId = wholeNumber("The window's id (from list_windows or an earlier answer); default: the app's main window", 0);
    windowId["maximum"] = largestWindowId;
    return {
        {"app",
            nonEmptyText("The application: its display name (\"Calculator\"), desktop id (\"org.gnome.Calculator\"), "
                         "command (\"gnome-calculator\") or \"pid:N\"")},
        {"windowId", windowId},
        {"windowIndex", wholeNumber("The window's index in list_windows; ignored when windowId is given", 0)},
    };
}

Properties elementCheck()
{
    return {
        {"elementToken",
            text("The element's token from the observation (\"s0000002a:12\"): the provider refuses the action "
                 "with stale_element_token when the element changed")},
        {"snapshotId", text("The snapshot id of the observation the element index comes from")},
        {"expectedSignature", text("The element's signature from the observation's element records")},
        {"allowUncached", flag("Act on an element index that no observation in the cache holds")},
    };
}

Properties elementIndex(const std::string& description)
{
    return {{"elementIndex", wholeNumber(description, 0)}};
}

json boundedWholeNumber(const std::string& description, std::int64_t minimum, std::int64_t maximum)
{
    json schema = wholeNumber(description, minimum);
    schema["maximum"] = maximum;
    return schema;
}

// The largest element index treeRoot takes: the provider reads it as a double's whole numbers.
constexpr std::int64_t largestTreeRoot = 9007199254740992;

Properties treeDiffArgument()
{
    return {{"treeDiff",
        flag("Answer with only the tree lines removed (\"- \") and added (\"+ \", with their new indexes) since "
             "your last observation of this window, instead of the whole tree; the whole tree comes back when "
             "that would be smaller or no earlier observation is kept")}};
}

Properties maxTreeCharsArgument()
{
    return {{"maxTreeChars",
        boundedWholeNumber("Cut the tree text to about this many characters: the focused element's "
                           "neighbourhood and the elements one can act on are kept, each run left out is "
                           "one line naming the treeRoot that shows it",
            500, 10000000)}};
}

Properties treeRootArgument()
{
    return {{"treeRoot",
        boundedWholeNumber("Show only this element's subtree (an index from an earlier answer, e.g. one a "
                           "left-out line names)",
            0, largestTreeRoot)}};
}

// The query of find_elements and wait_for: every part given must match, ignoring case.
Properties elementQuery()
{
    return {
        {"role", text("The element's role, e.g. \"button\", \"text\", \"menu item\"")},
        {"name", text("The element's name (its label)")},
        {"value", text("The element's value (a text field's text, a slider's number)")},
        {"text", text("Text anywhere in the element's tree line")},
        {"match", choice("substring (default): each part is contained in the element's; exact: equal, ignoring case", {"substring", "exact"})},
        {"limit", boundedWholeNumber("The most matches listed; default 20", 1, 200)},
    };
}

// The methods a batch step may call: the actions and waitFor.
json batchSteps()
{
    json method = choice("The provider method of the step",
        {"click", "rightClick", "doubleClick", "moveCursor", "drag", "scroll", "typeText", "pasteText", "pressKey", "hotkey", "setValue",
            "selectText", "performSecondaryAction", "waitFor"});
    json step = objectSchema({{"method", method},
                                 {"params",
                                     {{"type", "object"},
                                         {"description",
                                             "The method's parameters as the matching tool takes them "
                                             "(e.g. {\"text\": \"hi\"} for typeText, {\"key\": \"ctrl+s\"} "
                                             "for hotkey); app and window come from the batch"}}}},
        {"method"});
    return {{"type", "array"}, {"minItems", 1}, {"maxItems", 50}, {"items", step},
        {"description", "The steps, run in order, stopping at the first that fails (at most 50)"}};
}

Properties actionCommon()
{
    return Properties{
               {"delivery",
                   choice("How input reaches the app: auto (accessibility, then background events, then the foreground), "
                          "background, or foreground (brings the window forward and uses real input)",
                       {"auto", "background", "foreground"})},
               {"restoreWindow", flag("Un-minimise and raise the window before acting")},
               {"includeScreenshot", flag("Also return a screenshot of the window after the action (as an image); default false")},
           }
    + treeDiffArgument() + maxTreeCharsArgument();
}

Properties pointerTarget()
{
    json bounds = objectSchema({{"x", number("Left edge")}, {"y", number("Top edge")},
                                   {"w", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "Width"}}},
                                   {"h", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "Height"}}}},
        {"x", "y", "w", "h"});
    bounds["description"] = "With targetSource \"perception\": the recognised text region's window-local bounds";
    return {
        {"x", number("Window-local x of the point (used when no element is named)")},
        {"y", number("Window-local y of the point")},
        {"targetSource",
            choice("\"perception\" to target a region of recognised text (get_app_state with "
                   "includePerception) by targetBounds and its elementToken",
                {"perception"})},
        {"targetBounds", bounds},
        {"overlay", flag("Show the agent's cursor on screen (default true)")},
    };
}

json observationOutput(bool action)
{
    json schema = {
        {"type", "object"},
        {"properties",
            {
                {"snapshot",
                    {{"type", "object"},
                        {"properties",
                            {{"id", {{"type", "string"}}}, {"app", {{"type", "object"}}}, {"window", {{"type", "object"}}},
                                {"elementCount", {{"type", "integer"}}},
                                {"treeDiff",
                                    {{"type", "object"},
                                        {"properties",
                                            {{"since", {{"type", "string"}}}, {"full", {{"type", "boolean"}}},
                                                {"reason", {{"type", "string"}}}, {"added", {{"type", "integer"}}},
                                                {"removed", {{"type", "integer"}}}, {"renumbered", {{"type", "array"}}}}},
                                        {"required", {"full"}}}},
                                {"treeBudget",
                                    {{"type", "object"},
                                        {"properties",
                                            {{"maxChars", {{"type", "integer"}}}, {"full", {{"type", "boolean"}}},
                                                {"omittedLines", {{"type", "integer"}}}, {"omitted", {{"type", "array"}}}}},
                                        {"required", {"full"}}}},
                                {"treeRoot", {{"type", "integer"}}}}},
                        {"required", {"id", "app", "window"}}}},
                {"elements",
                    {{"type", "array"},
                        {"items",
                            {{"type", "object"},
                                {"properties",
                                    {{"index", {{"type", "integer"}}}, {"role", {{"type", "string"}}}, {"actions", {{"type", "array"}}}}},
                                {"required", {"index", "role"}}}}}},
                {"screenshotStatus", {{"type", "object"}}},
            }},
        {"required", {"snapshot", "elements"}},
    };
    if (action) {
        schema["properties"]["action"] = {{"type", "object"},
            {"properties", {{"deliveryPath", {{"type", "string"}}}, {"effect", {{"type", "string"}}}, {"verification", {{"type", "object"}}}}},
            {"required", {"deliveryPath", "effect"}}};
        schema["required"].push_back("action");
    }
    return schema;
}

json waitOutput()
{
    json schema = observationOutput(false);
    schema["properties"]["waitFor"] = {{"type", "object"},
        {"properties",
            {{"condition", {{"type", "string"}}}, {"held", {{"type", "boolean"}}}, {"elapsedMs", {{"type", "integer"}}},
                {"observations", {{"type", "integer"}}}, {"matches", {{"type", "array"}}}, {"matchCount", {{"type", "integer"}}}}},
        {"required", {"condition", "held"}}};
    schema["required"].push_back("waitFor");
    return schema;
}

json batchOutput()
{
    json schema = observationOutput(false);
    schema["properties"]["steps"] = {{"type", "array"},
        {"items",
            {{"type", "object"},
                {"properties",
                    {{"index", {{"type", "integer"}}}, {"method", {{"type", "string"}}}, {"ok", {{"type", "boolean"}}},
                        {"action", {{"type", "object"}}}, {"error", {{"type", "object"}}}, {"waitFor", {{"type", "object"}}}}},
                {"required", {"index", "method", "ok"}}}}};
    schema["properties"]["completed"] = {{"type", "integer"}};
    schema["properties"]["stoppedAt"] = {{"type", {"integer", "null"}}};
    schema["required"].push_back("steps");
    schema["required"].push_back("completed");
    return schema;
}

json findOutput()
{
    return {{"type", "object"},
        {"properties",
            {{"snapshot", {{"type", "object"}, {"properties", {{"id", {{"type", "string"}}}}}, {"required", {"id"}}}},
                {"fresh", {{"type", "boolean"}}},
                {"matches",
                    {{"type", "array"},
                        {"items",
                            {{"type", "object"},
                                {"properties",
                                    {{"index", {{"type", "integer"}}}, {"role", {{"type", "string"}}}, {"line", {{"type", "string"}}}}},
                                {"required", {"index", "role", "line"}}}}}},
                {"matchCount", {{"type", "integer"}}}, {"truncated", {{"type", "boolean"}}}}},
        {"required", {"snapshot", "matches", "matchCount", "truncated"}}};
}

json zoomOutput()
{
    return {{"type", "object"},
        {"properties",
            {{"windowId", {{"type", "integer"}}}, {"width", {{"type", "integer"}}}, {"height", {{"type", "integer"}}},
                {"scale", {{"type", "number"}}}, {"region", {{"type", "object"}}}, {"format", {{"type", "string"}}}}},
        {"required", {"windowId", "width", "height"}}};
}

json objectOutput(const Properties& properties, std::initializer_list<const char*> required)
{
    json schema = {{"type", "object"}, {"properties", json::object()}};
    for (const auto& [key, property] : properties)
        schema["properties"][key] = property;
    if (required.size() > 0)
        schema["required"] = json(std::vector<std::string>(required.begin(), required.end()));
    return schema;
}

json appOutcomeOutput()
{
    return objectOutput({{"ok", {{"type", "boolean"}}}, {"app", {{"type", "string"}}}, {"pid", {{"type", "integer"}}}}, {"ok"});
}

constexpr const char* actionAnswer
    = " Answers with the action's outcome (deliveryPath, effect: confirmed / unverifiable / refused, verification, "
      "and an escalation when bringing the window forward would help), then the window's tree after it with fresh element "
      "indexes; treeDiff shows only the lines that changed, maxTreeChars cuts a long tree.";

ToolAnnotations observation()
{
    return {.readOnly = true, .destructive = false, .idempotent = true, .openWorld = false};
}

ToolAnnotations input(bool destructive)
{
    return {.readOnly = false, .destructive = destructive, .idempotent = false, .openWorld = false};
}

McpTool tool(std::string name, std::string title, std::string method, std::string description, json inputSchema,
    std::optional<json> outputSchema, ToolAnnotations annotations, ResultShape shape, json example, bool longWait = false)
{
    McpTool row;
    row.name = std::move(name);
    row.title = std::move(title);
    row.method = std::move(method);
    row.description = std::move(description);
    row.inputSchema = std::move(inputSchema);
    row.outputSchema = std::move(outputSchema);
    row.annotations = annotations;
    row.shape = shape;
    row.example = std::move(example);
    row.longWait = longWait;
    return row;
}

// The device helper's parameter readers (sim-helper's CommandParameters and HidUsageTable):
// fractions of the screen for touches, the named keys and modifiers, the buttons, the capture's
// quality and longest side.
namespace device {

constexpr std::int64_t minimumButtonDurationMs = 20;
constexpr std::int64_t maximumButtonDurationMs = 5000;

json fraction(const std::string& description)
{
    return {{"type", "number"}, {"minimum", 0}, {"maximum", 1}, {"description", description}};
}

json udidOverride()
{
    return text("The device to read instead of the attached one (its UDID, the X display name such as \":99\")");
}

McpTool deviceTool(std::string name, std::string title, std::string command, std::string description, json inputSchema,
    std::optional<json> outputSchema, ToolAnnotations annotations, ResultShape shape, json example, json fixedParams = json::object())
{
    McpTool row = tool(std::move(name), std::move(title), std::move(command), std::move(description), std::move(inputSchema),
        std::move(outputSchema), annotations, shape, std::move(example));
    row.target = ToolTarget::DeviceHelper;
    row.fixedParams = std::move(fixedParams);
    return row;
}

json nodeOutput()
{
    const json number = {{"type", "number"}};
    return {{"type", "object"},
        {"properties",
            {{"index", {{"type", "integer"}}}, {"role", {{"type", "string"}}}, {"name", {{"type", "string"}}}, {"x", number}, {"y", number},
                {"width", number}, {"height", number}}}};
}

std::vector<McpTool> tools()
{
    const Properties modifiers = {{"modifiers",
        {{"type", "array"}, {"items", choice("A modifier", {"shift", "ctrl", "control", "alt", "option", "cmd", "command", "meta", "super"})},
            {"description", "Modifier keys held while the key or each typed character is pressed"}}}};
    return {
        deviceTool("device_attach", "Attach a device", "attach",
            "Choose the device the other device_ tools act on (a device is a local X display; its UDID is the display name, "
            "such as \":99\"). Call it first; attaching again switches devices. Answers with the screen's orientation and "
            "logical size in pixels.",
            objectSchema({{"udid", nonEmptyText("The device's UDID: the X display name, such as \":99\"")}}, {"udid"}),
            objectOutput({{"udid", {{"type", "string"}}}, {"orientation", {{"type", "string"}}}, {"angle", {{"type", "integer"}}},
                             {"width", {{"type", "integer"}}}, {"height", {{"type", "integer"}}}, {"fallback_reason", {{"type", "string"}}}},
                {"udid"}),
            {.readOnly = false, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::DeviceReply, {{"udid", ":99"}}),
        deviceTool("device_screenshot", "Capture the device screen", "capture_still",
            "A JPEG of the attached device's screen, returned as an image (its longest side at most max_dim pixels), with the "
            "screen's own size in pixels as data. Use it to see the device; device_accessibility_tree lists its elements as "
            "text, which is cheaper to read.",
            objectSchema({{"quality", fraction("JPEG quality from 0 to 1; default 0.8")},
                             {"max_dim", wholeNumber("The image's longest side in pixels; default 1280, 0 keeps the screen's size", 0)},
                             {"udid", udidOverride()}},
                {}),
            objectOutput({{"width", {{"type", "integer"}}}, {"height", {{"type", "integer"}}}}, {"width", "height"}),
            {.readOnly = true, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::DeviceImage,
            {{"quality", 0.6}, {"max_dim", 640}}),
        deviceTool("device_tap", "Tap the device screen", "touch",
            "Tap the attached device's screen at a point given as fractions of its width and height (0,0 top left, 1,1 bottom "
            "right; default the centre). Find the point in device_accessibility_tree (an element's centre divided by the screen "
            "size from device_attach) or in a screenshot.",
            objectSchema({{"x", fraction("Horizontal position, 0 (left) to 1 (right); default 0.5")},
                             {"y", fraction("Vertical position, 0 (top) to 1 (bottom); default 0.5")}},
                {}),
            std::nullopt, {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = false}, ResultShape::DeviceReply,
            {{"x", 0.5}, {"y", 0.25}}, {{"phase", "tap"}}),
        deviceTool("device_swipe", "Swipe on the device screen", "touch",
            "Press at one point of the attached device's screen, move to another and lift (scrolling, paging, dragging). Points "
            "are fractions of the screen's width and height, 0 to 1.",
            objectSchema({{"x", fraction("Start, horizontal, 0 to 1; default 0.5")}, {"y", fraction("Start, vertical, 0 to 1; default 0.5")},
                             {"toX", fraction("End, horizontal, 0 to 1; default x")}, {"toY", fraction("End, vertical, 0 to 1; default y")}},
                {}),
            std::nullopt, {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = false}, ResultShape::DeviceReply,
            {{"x", 0.5}, {"y", 0.8}, {"toX", 0.5}, {"toY", 0.2}}, {{"phase", "swipe"}}),
        deviceTool("device_type", "Type on the device", "key",
            "Type text into the attached device's focused field, or press one named key. Give text or key (text wins). Short "
            "ASCII text is typed key by key; longer or other text is pasted.",
            objectSchema(Properties{{"text", text("The text to type")},
                             {"key",
                                 nonEmptyText("One key: Enter, Return, Escape, Backspace, Delete, Tab, Space, ArrowLeft, "
                                              "ArrowRight, ArrowUp, ArrowDown, or a single printable ASCII character")}}
                    + modifiers,
                {}),
            std::nullopt, {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = false}, ResultShape::DeviceReply,
            {{"text", "hello"}}),
        deviceTool("device_button", "Press a device button", "button",
            "Press one of the attached device's hardware buttons: home, the app switcher, lock or power, the side button, the "
            "volume buttons, siri (held at least one second) or apple_pay.",
            objectSchema({{"button",
                              choice("The button",
                                  {"home", "app_switch", "app_switcher", "recents", "lock", "power", "side_button", "volume_up",
                                      "volume_down", "siri", "apple_pay"})},
                             {"duration_ms",
                                 boundedWholeNumber("How long the button is held, in milliseconds; default 50", minimumButtonDurationMs,
                                     maximumButtonDurationMs)}},
                {"button"}),
            std::nullopt, {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = false}, ResultShape::DeviceReply,
            {{"button", "home"}}),
        deviceTool("device_accessibility_tree", "Read the device's elements", "ax_tree",
            "The accessibility elements on the attached device's screen, one line each: index, role, name and frame (x, y, "
            "width, height in screen pixels). Read it to find what to tap: a frame's centre divided by the screen size gives "
            "device_tap's fractions.",
            objectSchema({{"udid", udidOverride()}}, {}), objectOutput({{"nodes", {{"type", "array"}, {"items", nodeOutput()}}}}, {"nodes"}),
            {.readOnly = true, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::DeviceTree, json::object()),
    };
}

} // namespace device

std::vector<McpTool> buildTable()
{
    const auto elementAction = [](const std::string& indexDescription, const Properties& own, std::initializer_list<const char*> required) {
        return objectSchema(windowTarget() + elementIndex(indexDescription) + own + elementCheck() + actionCommon(), required);
    };
    std::vector<McpTool> table = {
        tool("get_app_state", "Observe an application", "getAppState",
            "Observe one window of a running application: its accessibility tree as indented lines, each element with an "
            "index (\"12 button 7\") that the action tools take as elementIndex, plus the element records (role, name, "
            "actions, token). Call it first, and again after anything else changed the window. A screenshot is returned as an "
            "image only with includeScreenshot; includePerception adds text recognised in the screenshot as elements "
            "(slower, for windows without accessibility). Large windows have long trees: treeDiff answers with only what "
            "changed since your last look, maxTreeChars cuts the tree to a budget (what is left out is counted, with the "
            "treeRoot that shows it), treeRoot shows one element's subtree; find_elements lists only the elements you ask for. "
            "markElements draws each element's index on the screenshot.",
            objectSchema(windowTarget()
                    + Properties{{"includeScreenshot", flag("Also return a PNG screenshot of the window (as an image); default false")},
                        {"includePerception", flag("Recognise the screenshot's text and list it as elements (takes seconds)")},
                        {"restoreWindow", flag("Un-minimise and raise the window before observing")},
                        {"snapshotId", text("A snapshot sequence id (\"s0000002a\") of the host's own to record for this window")}}
                    + treeDiffArgument()
                    + Properties{{"treeDiffSince", text("The snapshot id to show the difference from (instead of your last "
                                                        "observation); implies treeDiff")}}
                    + maxTreeCharsArgument() + treeRootArgument()
                    + Properties{{"markElements", flag("Draw each actionable element's index on its frame in the screenshot "
                                                       "(set-of-marks); implies includeScreenshot unless it is false")}},
                {"app"}),
            observationOutput(false), observation(), ResultShape::Observation, {{"app", "gnome-calculator"}}, true),
        tool("find_elements", "Find elements", "find",
            "Find the elements of a window that match a query (role, name, value and/or text; at least one), instead of "
            "reading the whole tree: answers with each match's tree line (with the index the action tools take), its record "
            "and token, and how many matched. From a fresh observation, or with from \"latest\" from your last one (no new "
            "look). No match is an answer, not an error.",
            objectSchema(windowTarget() + elementQuery()
                    + Properties{{"from", choice("fresh (default): observe the window now; latest: search your last observation "
                                                 "of it",
                                              {"fresh", "latest"})}},
                {"app"}),
            findOutput(), observation(), ResultShape::Find, {{"app", "mousepad"}, {"role", "menu item"}, {"name", "save"}}),
        tool("wait_for", "Wait for a condition", "waitFor",
            "Wait until something holds in a window, instead of observing again and again: an element matching the query "
            "(role, name, value, text) appears, disappears, becomes enabled or holds expectedValue; a window whose title holds "
            "title shows; or the tree stays unchanged for stableMs. Reacts to the application's accessibility events. Answers "
            "with the observation in which it held and a waitFor summary (elapsed time, matches), or wait_timeout with what "
            "the last observation showed. The element conditions need at least one query part.",
            objectSchema(windowTarget()
                    + Properties{{"condition", choice("What to wait for", {"appears", "disappears", "enabled", "value", "windowTitle", "stable"})}}
                    + elementQuery()
                    + Properties{{"expectedValue", text("For condition value: the value a matching element must hold (contained in "
                                                        "it, or equal with match exact)")},
                        {"title", nonEmptyText("For condition windowTitle: text the window's title contains, ignoring case")},
                        {"timeoutMs", boundedWholeNumber("The longest wait in milliseconds; default 10000", 0, 30000)},
                        {"stableMs", boundedWholeNumber("For condition stable: how long the tree must stay the same, in "
                                                        "milliseconds; default 500",
                                         1, 10000)},
                        {"includeScreenshot", flag("Also return a screenshot of the window as it was when the condition held")}}
                    + maxTreeCharsArgument(),
                {"app", "condition"}),
            waitOutput(), observation(), ResultShape::Wait,
            {{"app", "mousepad"}, {"condition", "windowTitle"}, {"title", "Save As"}, {"timeoutMs", 5000}}, true),
        tool("list_apps", "List applications", "listApps",
            "List the desktop's running applications with their names, desktop ids (bundleId) and process ids: the names "
            "get_app_state and the other tools take as app.",
            objectSchema({}, {}), objectOutput({{"apps", {{"type", "array"}, {"items", {{"type", "object"}}}}}}, {"apps"}),
            observation(), ResultShape::Data, json::object()),
        tool("list_windows", "List an application's windows", "listWindows",
            "List an application's normal windows: index, id, title, bounds, minimised and off-screen flags. Use the id or "
            "index as windowId / windowIndex when an app has several windows.",
            objectSchema({windowTarget()[0]}, {"app"}),
            objectOutput({{"app", {{"type", "object"}}}, {"windows", {{"type", "array"}, {"items", {{"type", "object"}}}}}}, {"windows"}),
            observation(), ResultShape::Data, {{"app", "mousepad"}}),
        tool("desktop_state", "Describe the desktop", "desktopState",
            "Describe the desktop: platform, screens with their bounds and scale, the pointer position and the frontmost "
            "application. includeScreenshot adds a PNG of the whole display (windows of password managers painted out).",
            objectSchema({{"includeScreenshot", flag("Also return the display as a PNG image; default false")}}, {}),
            objectOutput({{"platform", {{"type", "string"}}}, {"screens", {{"type", "array"}}}, {"cursor", {{"type", "object"}}}},
                {"platform", "screens"}),
            observation(), ResultShape::DesktopState, json::object()),
        tool("capture_window", "Capture a window image", "captureWindowJpeg",
            "Capture one window's image by its id (from list_windows or an observation), even when other windows cover it. "
            "Answers with the image alone.",
            objectSchema(
                {{"windowId", [] {
                      json id = wholeNumber("The window's id", 1);
                      id["maximum"] = largestWindowId;
                      return id;
                  }()},
                    {"format", choice("Image format; default jpeg", {"jpeg", "png"})}},
                {"windowId"}),
            std::nullopt, observation(), ResultShape::WindowImage, {{"windowId", 4194311}, {"format", "png"}}),
        tool("zoom_window", "Zoom into a window", "zoom",
            "See a region of a window at the capture's full resolution, scaled up by scale: small text, icons and targets "
            "on large screens. The region is in window points (as element frames and click x, y are). Answers with the PNG "
            "image and its size.",
            objectSchema({{"windowId", [] {
                               json id = wholeNumber("The window's id (from list_windows or an observation)", 1);
                               id["maximum"] = largestWindowId;
                               return id;
                           }()},
                             {"x", number("Left edge of the region, window-local")}, {"y", number("Top edge of the region")},
                             {"w", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "Width of the region"}}},
                             {"h", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "Height of the region"}}},
                             {"scale", {{"type", "number"}, {"minimum", 1}, {"maximum", 8},
                                           {"description", "Enlargement, 1 to 8 (at most 4096 pixels a side); default 1"}}}},
                {"windowId", "x", "y", "w", "h"}),
            zoomOutput(), observation(), ResultShape::Zoom,
            {{"windowId", 4194311}, {"x", 10}, {"y", 40}, {"w", 120}, {"h", 30}, {"scale", 3}}),
        tool("click", "Click", "click",
            std::string("Click an element by its index from the last observation, a window-local point (x, y), or a region of "
                        "recognised text. mouseButton right and clickCount 2 give right and double clicks.")
                + actionAnswer,
            elementAction("The element to click (from the last get_app_state)",
                pointerTarget()
                    + Properties{{"mouseButton", choice("Mouse button; default left", {"left", "right", "middle"})},
                        {"clickCount", wholeNumber("Clicks in a row; default 1 (2 is a double click)", 1)},
                        {"modifiers", text("Keys held during the click, such as \"shift\" or \"ctrl+shift\"")}},
                {"app"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "gnome-calculator"}, {"elementIndex", 12}}),
        tool("move_cursor", "Move the pointer", "moveCursor",
            std::string("Move the pointer over an element or a window-local point without clicking (hover menus, tooltips).")
                + actionAnswer,
            elementAction("The element to move to", pointerTarget(), {"app"}), observationOutput(true), input(false),
            ResultShape::Action, {{"app", "mousepad"}, {"x", 40}, {"y", 20}}),
        tool("type_text", "Type text", "typeText",
            std::string("Type text into the focused element of the window, or into elementIndex (focused first). For long text "
                        "prefer paste_text.")
                + actionAnswer,
            elementAction("A text element to focus first", {{"text", nonEmptyText("The text to type")}}, {"app", "text"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "mousepad"}, {"text", "hello"}}),
        tool("press_key", "Press a key", "pressKey",
            std::string("Press one key or a combination in the window: \"Return\", \"Tab\", \"Escape\", \"Down\", \"ctrl+shift+Tab\"."
                        " cmd and ctrl both mean the Control key here.")
                + actionAnswer,
            elementAction("An element to focus first", {{"key", nonEmptyText("The key, e.g. \"Return\" or \"ctrl+s\"")}}, {"app", "key"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "mousepad"}, {"key", "Return"}}),
        tool("hotkey", "Press a shortcut", "hotkey",
            std::string("Press a keyboard shortcut such as \"ctrl+a\", \"ctrl+c\" or \"ctrl+z\".") + actionAnswer,
            elementAction("An element to focus first", {{"key", nonEmptyText("The shortcut, e.g. \"ctrl+a\"")}}, {"app", "key"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "mousepad"}, {"key", "ctrl+a"}}),
        tool("paste_text", "Paste text", "pasteText",
            std::string("Paste text through the clipboard into the focused element (or elementIndex); the clipboard's previous "
                        "content is put back afterwards. Fast for long text.")
                + actionAnswer,
            elementAction("A text element to focus first", {{"text", nonEmptyText("The text to paste")}}, {"app", "text"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "mousepad"}, {"text", "pasted words"}}),
        tool("scroll", "Scroll", "scroll",
            std::string("Scroll an element (or the point x, y, or the window) by pages in a direction.") + actionAnswer,
            elementAction("The element to scroll",
                {{"direction", choice("Direction", {"up", "down", "left", "right"})},
                    {"pages", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "How far, in pages; default 1"}}},
                    {"x", number("Window-local x of the point to scroll at")}, {"y", number("Window-local y")}},
                {"app", "direction"}),
            observationOutput(true), input(false), ResultShape::Action, {{"app", "mousepad"}, {"direction", "down"}, {"pages", 2}}),
        tool("drag", "Drag", "drag",
            std::string("Drag from one element or window-local point to another. elementToken checks the start element, "
                        "toElementToken the end.")
                + actionAnswer,
            objectSchema(windowTarget()
                    + Properties{{"fromElementIndex", wholeNumber("The element to drag from", 0)},
                        {"toElementIndex", wholeNumber("The element to drop on", 0)}, {"fromX", number("Start x (window-local)")},
                        {"fromY", number("Start y")}, {"toX", number("End x")}, {"toY", number("End y")},
                        {"toElementToken", text("The end element's token")},
                        {"toSnapshotId", text("The snapshot id the end element comes from")},
                        {"toExpectedSignature", text("The end element's signature")},
                        {"toAllowUncached", flag("Accept an end element index no cached observation holds")},
                        {"overlay", flag("Show the agent's cursor on screen (default true)")}}
                    + elementCheck() + actionCommon(),
                {"app"}),
            observationOutput(true), input(true), ResultShape::Action,
            {{"app", "mousepad"}, {"fromX", 10}, {"fromY", 10}, {"toX", 80}, {"toY", 10}}),
        tool("set_value", "Set a value", "setValue",
            std::string("Set an element's value directly: a text field's text (may be empty), a slider's number as text.")
                + actionAnswer,
            elementAction("The element whose value is set", {{"value", text("The new value (may be empty)")}},
                {"app", "elementIndex", "value"}),
            observationOutput(true), input(true), ResultShape::Action, {{"app", "zenity"}, {"elementIndex", 3}, {"value", "42"}}),
        tool("select_text", "Select text", "selectText",
            std::string("Select text inside an element's value (empty text: all of it), or put the caret at its start or end "
                        "with place.")
                + actionAnswer,
            elementAction("The text element",
                {{"text", text("The text to select; empty selects everything")},
                    {"place", choice("select (default), start or end: where the caret goes", {"select", "start", "end"})}},
                {"app", "elementIndex", "text"}),
            observationOutput(true), input(false), ResultShape::Action, {{"app", "mousepad"}, {"elementIndex", 5}, {"text", "hello"}}),
        tool("perform_secondary_action", "Perform an element's action", "performSecondaryAction",
            std::string("Perform one of an element's named actions other than a click, as listed in its record (\"AXShowMenu\", "
                        "readable \"show menu\", \"AXIncrement\"...).")
                + actionAnswer,
            elementAction("The element", {{"action", nonEmptyText("The action's name")}}, {"app", "elementIndex", "action"}),
            observationOutput(true), input(true), ResultShape::Action,
            {{"app", "mousepad"}, {"elementIndex", 4}, {"action", "AXShowMenu"}}),
        tool("batch_actions", "Run several actions", "batch",
            "Run several actions on one window in one call, in order, stopping at the first that fails: each step is a "
            "provider method (click, typeText, pressKey, hotkey, waitFor, ...) with the parameters its tool takes, the batch's "
            "app and window unless a step names its own. Answers with each step's outcome or error, how many completed, and "
            "one observation of the window after them (treeDiff: only what changed; maxTreeChars: a cut tree). Use it when "
            "you know the next steps without looking between them.",
            objectSchema(windowTarget()
                    + Properties{{"steps", batchSteps()},
                        {"includeScreenshot", flag("Also return a screenshot of the window after the steps; default false")}}
                    + treeDiffArgument() + maxTreeCharsArgument(),
                {"app", "steps"}),
            batchOutput(), input(true), ResultShape::Batch,
            {{"app", "mousepad"},
                {"steps", json::array({{{"method", "typeText"}, {"params", {{"text", "hello"}}}},
                              {{"method", "hotkey"}, {"params", {{"key", "ctrl+a"}}}}})}},
            true),
        tool("launch_app", "Launch an application", "launchApp",
            "Start an installed application (by name, desktop id, command or path) without taking the focus unless background "
            "is false; optionally with one http or https URL. Waits until it runs (up to 15 s) and answers with its name and "
            "pid. Password managers are refused (app_blocked).",
            objectSchema({{"app", nonEmptyText("The application to start")},
                             {"background", flag("Leave the focus where it is; default true")},
                             {"url", text("One http or https URL to open with it")}},
                {"app"}),
            objectOutput({{"ok", {{"type", "boolean"}}}, {"name", {{"type", "string"}}}, {"pid", {{"type", "integer"}}}}, {"ok"}),
            {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = true}, ResultShape::Data,
            {{"app", "mousepad"}}, true),
        tool("open_app", "Open an application", "openApp",
            "As launch_app, but the application comes to the front (background defaults to false).",
            objectSchema({{"app", nonEmptyText("The application to open")},
                             {"background", flag("Leave the focus where it is; default false")},
                             {"url", text("One http or https URL to open with it")}},
                {"app"}),
            objectOutput({{"ok", {{"type", "boolean"}}}, {"name", {{"type", "string"}}}, {"pid", {{"type", "integer"}}}}, {"ok"}),
            {.readOnly = false, .destructive = false, .idempotent = false, .openWorld = true}, ResultShape::Data,
            {{"app", "mousepad"}}, true),
        tool("kill_app", "Quit an application", "killApp",
            "Quit a running application: politely (its windows are asked to close, then it is terminated), or at once with "
            "force. Unsaved work may be lost.",
            objectSchema({{"app", nonEmptyText("The application to quit")}, {"force", flag("Kill it at once; default false")}}, {"app"}),
            objectOutput({{"ok", {{"type", "boolean"}}}, {"terminated", {{"type", "boolean"}}}, {"forced", {{"type", "boolean"}}}}, {"ok"}),
            {.readOnly = false, .destructive = true, .idempotent = true, .openWorld = false}, ResultShape::Data, {{"app", "mousepad"}}),
        tool("bring_to_front", "Bring an application forward", "bringToFront",
            "Activate a running application: its window comes to the front with the keyboard focus.",
            objectSchema({{"app", nonEmptyText("The application")}}, {"app"}), appOutcomeOutput(),
            {.readOnly = false, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::Data, {{"app", "mousepad"}}),
        tool("raise_window", "Raise a window", "raiseWindow",
            "Raise the application's window whose title contains the given text (ignoring case) above its other windows.",
            objectSchema({{"app", nonEmptyText("The application")}, {"title", nonEmptyText("Text the window's title contains")}},
                {"app", "title"}),
            objectOutput({{"ok", {{"type", "boolean"}}}}, {"ok"}),
            {.readOnly = false, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::Data,
            {{"app", "mousepad"}, {"title", "Untitled"}}),
        tool("restore_window", "Restore a window", "restoreWindow",
            "Bring back an application's window that is minimised, hidden or off-screen, reopening the app's window if it has "
            "none.",
            objectSchema({{"app", nonEmptyText("The application")}}, {"app"}), objectOutput({{"ok", {{"type", "boolean"}}}}, {"ok"}),
            {.readOnly = false, .destructive = false, .idempotent = true, .openWorld = false}, ResultShape::Data, {{"app", "mousepad"}}),
    };
    const auto deviceTools = device::tools();
    table.insert(table.end(), deviceTools.begin(), deviceTools.end());
    return table;
}

json annotationsJson(const McpTool& tool)
{
    return {{"title", tool.title}, {"readOnlyHint", tool.annotations.readOnly}, {"destructiveHint", tool.annotations.destructive},
        {"idempotentHint", tool.annotations.idempotent}, {"openWorldHint", tool.annotations.openWorld}};
}

std::string typeWords(const json& schema)
{
    std::string type = schema.value("type", "value");
    if (schema.contains("enum")) {
        std::string choices;
        for (const auto& value : schema["enum"])
            choices += (choices.empty() ? "" : ", ") + ("`" + value.get<std::string>() + "`");
        return "one of " + choices;
    }
    if (schema.contains("minimum"))
        type += " ≥ " + schema["minimum"].dump();
    if (schema.contains("exclusiveMinimum"))
        type += " > " + schema["exclusiveMinimum"].dump();
    if (schema.contains("maximum") && schema["maximum"] != largestWindowId && schema["maximum"] != largestTreeRoot)
        type += ", ≤ " + schema["maximum"].dump();
    if (schema.contains("maxItems"))
        type += " of at most " + schema["maxItems"].dump() + " items";
    if (schema.value("minLength", 0) > 0)
        type += ", not empty";
    return type;
}

} // namespace

const std::vector<McpTool>& tools()
{
    static const std::vector<McpTool> table = buildTable();
    return table;
}

const McpTool* find(const std::string& name)
{
    for (const auto& tool : tools()) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

nlohmann::json listEntry(const McpTool& tool)
{
    json entry = {{"name", tool.name}, {"title", tool.title}, {"description", tool.description}, {"inputSchema", tool.inputSchema},
        {"annotations", annotationsJson(tool)}};
    if (tool.outputSchema)
        entry["outputSchema"] = *tool.outputSchema;
    return entry;
}

ProviderRequest providerRequest(const McpTool& tool, const nlohmann::json& arguments)
{
    ProviderRequest request{tool.method, arguments.is_object() ? arguments : json::object(), tool.annotations.readOnly};
    if (tool.target == ToolTarget::DeviceHelper) {
        request.target = ToolTarget::DeviceHelper;
        for (const auto& [key, value] : tool.fixedParams.items())
            request.params[key] = value;
        return request;
    }
    if (tool.shape == ResultShape::WindowImage) {
        if (request.params.value("format", "jpeg") == "png")
            request.method = "captureWindowPng";
        request.params.erase("format");
    }
    // The provider takes a screenshot of every observation unless told otherwise; a model
    // gets one only when it asks.
    // Marks are drawn on the screenshot, so asking for them asks for one.
    if (!request.params.contains("includeScreenshot") && request.params.value("markElements", false) == true)
        request.params["includeScreenshot"] = true;
    if ((tool.shape == ResultShape::Observation || tool.shape == ResultShape::Action || tool.shape == ResultShape::DesktopState
            || tool.shape == ResultShape::Wait || tool.shape == ResultShape::Batch)
        && !request.params.contains("includeScreenshot"))
        request.params["includeScreenshot"] = false;
    return request;
}

std::string markdown()
{
    std::string text;
    for (const auto& tool : tools()) {
        text += "#### `" + tool.name + "` — " + tool.title + "\n\n";
        text += tool.description + "\n\n";
        std::vector<std::string> hints;
        if (tool.annotations.readOnly)
            hints.emplace_back("read-only");
        if (tool.annotations.destructive)
            hints.emplace_back("destructive");
        if (tool.annotations.openWorld)
            hints.emplace_back("open world");
        text += (tool.target == ToolTarget::DeviceHelper ? "Device helper command: `" : "Provider method: `") + tool.method + "`";
        if (!tool.fixedParams.empty())
            text += " with " + tool.fixedParams.dump();
        if (tool.shape == ResultShape::WindowImage)
            text += " (`captureWindowPng` with `format` png)";
        for (const auto& hint : hints)
            text += " · " + hint;
        text += "\n\n";
        const auto& properties = tool.inputSchema["properties"];
        if (properties.empty()) {
            text += "No arguments.\n\n";
            continue;
        }
        const auto required = tool.inputSchema.value("required", json::array());
        text += "| Argument | Type | Meaning |\n|---|---|---|\n";
        // The required arguments first, in the order the table requires them.
        for (const auto& key : required)
            text += "| `" + key.get<std::string>() + "` (required) | " + typeWords(properties[key.get<std::string>()]) + " | "
                + properties[key.get<std::string>()].value("description", "") + " |\n";
        for (const auto& [key, property] : properties.items()) {
            if (std::find(required.begin(), required.end(), key) == required.end())
                text += "| `" + key + "` | " + typeWords(property) + " | " + property.value("description", "") + " |\n";
        }
        text += "\n";
    }
    return text;
}

} // namespace orvane::mcp::McpToolTable
