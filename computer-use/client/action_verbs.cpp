#include "action_verbs.hpp"

#include <cmath>
#include <map>
#include <set>

namespace orvane::client::ActionVerbs {

namespace {

using Kind = OptionKind;

OptionRow option(std::string name, std::string parameter, Kind kind, std::string valueName = {})
{
    OptionRow row;
    row.option = std::move(name);
    row.parameter = std::move(parameter);
    row.kind = kind;
    row.valueName = std::move(valueName);
    return row;
}

OptionRow required(OptionRow row)
{
    row.required = true;
    return row;
}

OptionRow choice(std::string name, std::string parameter, std::vector<std::string> choices)
{
    OptionRow row = option(std::move(name), std::move(parameter), Kind::Choice);
    for (const auto& value : choices)
        row.valueName += (row.valueName.empty() ? "" : "|") + value;
    row.choices = std::move(choices);
    return row;
}

OptionRow point(std::string name, std::string parameter)
{
    return option(std::move(name), std::move(parameter), Kind::Number, "N");
}

OptionRow noOverlay()
{
    return option("--no-overlay", "overlay", Kind::OffFlag);
}

// A recognised-text region of the last observation, by its window-local bounds.
OptionRow perceptionBounds()
{
    OptionRow row = option("--perception-bounds", "targetBounds", Kind::JsonObject, "'{\"x\":X,\"y\":Y,\"w\":W,\"h\":H}'");
    row.alsoParameter = "targetSource";
    row.alsoValue = "perception";
    return row;
}

std::vector<OptionRow> joined(std::vector<OptionRow> own, ElementOption element)
{
    for (auto& shared : sharedElementOptions(element))
        own.push_back(std::move(shared));
    return own;
}

ActionVerb actionVerb(std::string name, std::string method, std::string summary, std::vector<OptionRow> own,
    ElementOption element = ElementOption::Optional)
{
    return {std::move(name), std::move(method), std::move(summary), joined(std::move(own), element)};
}

std::string optionUsage(const OptionRow& row)
{
    std::string text = row.option;
    if (!row.valueName.empty())
        text += " " + row.valueName;
    return row.required ? text : "[" + text + "]";
}

// The JSON value of one valued option.
nlohmann::json optionValue(const OptionRow& row, const std::string& text)
{
    switch (row.kind) {
    case Kind::String:
        return text;
    case Kind::Choice:
        for (const auto& value : row.choices) {
            if (value == text)
                return text;
        }
        throw UsageError{row.option + " is " + row.valueName + ", not '" + text + "'"};
    case Kind::Number:
        return number(row.option, text);
    case Kind::WholeNumber:
        return wholeNumber(row.option, text);
    case Kind::JsonObject: {
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_object())
            throw UsageError{row.option + " needs a JSON object, like " + row.valueName + ", not '" + text + "'"};
        return value;
    }
    case Kind::Flag:
    case Kind::OffFlag:
        break;
    }
    return nullptr;
}

bool standsAlone(const OptionRow& row)
{
    return row.kind == Kind::Flag || row.kind == Kind::OffFlag;
}

std::string text(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

double number(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    double number = 0;
    try {
        number = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(number))
        throw UsageError{option + " needs a number, not '" + text + "'"};
    return number;
}

std::int64_t wholeNumber(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    unsigned long long number = 0;
    try {
        number = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || text.front() == '-' || text.front() == '+' || number > 0xFFFFFFFFULL)
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    return static_cast<std::int64_t>(number);
}

std::vector<OptionRow> sharedElementOptions(ElementOption element)
{
    std::vector<OptionRow> rows = {
        required(option("--app", "app", Kind::String, "NAME")),
        option("--window-id", "windowId", Kind::WholeNumber, "N"),
        option("--window-index", "windowIndex", Kind::WholeNumber, "N"),
    };
    if (element != ElementOption::None) {
        auto row = option("--element", "elementIndex", Kind::WholeNumber, "N");
        rows.push_back(element == ElementOption::Required ? required(row) : row);
    }
    rows.push_back(option("--token", "elementToken", Kind::String, "TOKEN"));
    rows.push_back(option("--snapshot-id", "snapshotId", Kind::String, "ID"));
    rows.push_back(option("--expected-signature", "expectedSignature", Kind::String, "SIGNATURE"));
    rows.push_back(option("--allow-uncached", "allowUncached", Kind::Flag));
    rows.push_back(choice("--delivery", "delivery", {"auto", "background", "foreground"}));
    rows.push_back(option("--restore-window", "restoreWindow", Kind::Flag));
    rows.push_back(option("--screenshot", "includeScreenshot", Kind::Flag));
    rows.push_back(option("--diff", "treeDiff", Kind::Flag));
    rows.push_back(option("--max-chars", "maxTreeChars", Kind::WholeNumber, "N"));
    for (auto& row : rows)
        row.shared = true;
    return rows;
}

const std::vector<ActionVerb>& actionVerbs()
{
    static const std::vector<ActionVerb> table = {
        actionVerb("click", "click", "click an element, a recognised text region or a window-local point",
            {point("--x", "x"), point("--y", "y"), choice("--button", "mouseButton", {"left", "right", "middle"}),
                option("--count", "clickCount", Kind::WholeNumber, "N"), option("--modifiers", "modifiers", Kind::String, "KEYS"),
                noOverlay(), perceptionBounds()}),
        actionVerb("right-click", "rightClick", "right-click an element, a recognised text region or a point",
            {point("--x", "x"), point("--y", "y"), option("--modifiers", "modifiers", Kind::String, "KEYS"), noOverlay(), perceptionBounds()}),
        actionVerb("double-click", "doubleClick", "double-click an element, a recognised text region or a point",
            {point("--x", "x"), point("--y", "y"), option("--modifiers", "modifiers", Kind::String, "KEYS"), noOverlay(), perceptionBounds()}),
        actionVerb("move-cursor", "moveCursor", "move the pointer to an element, a recognised text region or a point",
            {point("--x", "x"), point("--y", "y"), noOverlay(), perceptionBounds()}),
        actionVerb("drag", "drag", "drag from one element or point to another (the token names the start element)",
            {option("--from-element", "fromElementIndex", Kind::WholeNumber, "N"),
                option("--to-element", "toElementIndex", Kind::WholeNumber, "N"), point("--from-x", "fromX"), point("--from-y", "fromY"),
                point("--to-x", "toX"), point("--to-y", "toY"), option("--to-token", "toElementToken", Kind::String, "TOKEN"),
                option("--to-snapshot-id", "toSnapshotId", Kind::String, "ID"),
                option("--to-expected-signature", "toExpectedSignature", Kind::String, "SIGNATURE"),
                option("--to-allow-uncached", "toAllowUncached", Kind::Flag), noOverlay()},
            ElementOption::None),
        actionVerb("scroll", "scroll", "scroll an element or the point under window-local coordinates by pages",
            {required(choice("--direction", "direction", {"up", "down", "left", "right"})), option("--pages", "pages", Kind::Number, "N"),
                point("--x", "x"), point("--y", "y")}),
        actionVerb("type-text", "typeText", "type text into the focused element (or --element)",
            {required(option("--text", "text", Kind::String, "TEXT"))}),
        actionVerb("press-key", "pressKey", "press a key or a combination such as ctrl+shift+tab",
            {required(option("--key", "key", Kind::String, "KEY"))}),
        actionVerb("hotkey", "hotkey", "press a shortcut such as ctrl+a", {required(option("--key", "key", Kind::String, "KEYS"))}),
        actionVerb("paste-text", "pasteText", "paste text into the focused element (or --element)",
            {required(option("--text", "text", Kind::String, "TEXT"))}),
        actionVerb("set-value", "setValue", "set an element's value (may be empty)",
            {required(option("--value", "value", Kind::String, "TEXT"))}, ElementOption::Required),
        actionVerb("select-text", "selectText", "select text in an element's value (empty: all of it), or put the caret at its start or end",
            {required(option("--text", "text", Kind::String, "TEXT")), choice("--place", "place", {"select", "start", "end"})},
            ElementOption::Required),
        actionVerb("perform-secondary-action", "performSecondaryAction",
            "perform an element's named action, raw (AXShowMenu) or readable (\"show menu\")",
            {required(option("--action", "action", Kind::String, "NAME"))}, ElementOption::Required),
    };
    return table;
}

const ActionVerb* findVerb(const std::string& name)
{
    for (const auto& verb : actionVerbs()) {
        if (verb.name == name)
            return &verb;
    }
    return nullptr;
}

ActionRequest requestParameters(const ActionVerb& verb, const std::vector<std::string>& arguments)
{
    std::map<std::string, const OptionRow*> rows;
    for (const auto& row : verb.options)
        rows[row.option] = &row;
    ActionRequest request;
    std::set<std::string> given;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const auto& argument = arguments[index];
        if (argument == "--json") {
            request.json = true;
            continue;
        }
        const auto found = rows.find(argument);
        if (found == rows.end()) {
            if (argument.rfind("--", 0) == 0)
                throw UsageError{"unknown option " + argument + " for " + verb.name};
            throw UsageError{"unexpected argument '" + argument + "' for " + verb.name};
        }
        const auto& row = *found->second;
        if (!given.insert(row.option).second)
            throw UsageError{row.option + " is given twice"};
        if (standsAlone(row)) {
            request.params[row.parameter] = row.kind == Kind::Flag;
        } else {
            if (index + 1 >= arguments.size())
                throw UsageError{row.option + " needs a value"};
            request.params[row.parameter] = optionValue(row, arguments[++index]);
        }
        if (!row.alsoParameter.empty())
            request.params[row.alsoParameter] = row.alsoValue;
    }
    for (const auto& row : verb.options) {
        if (row.required && !given.contains(row.option))
            throw UsageError{verb.name + " needs " + row.option};
    }
    return request;
}

nlohmann::json withRememberedSnapshot(nlohmann::json params, const std::optional<std::string>& snapshotId)
{
    if (!snapshotId || snapshotId->empty() || params.contains("snapshotId") || params.contains("elementToken"))
        return params;
    for (const auto* key : {"elementIndex", "fromElementIndex", "toElementIndex"}) {
        if (params.contains(key)) {
            params["snapshotId"] = *snapshotId;
            break;
        }
    }
    return params;
}

std::string usage(const ActionVerb& verb, UsageDetail detail)
{
    const auto leading = [](const OptionRow& row) { return row.option == "--app" || row.option == "--element"; };
    std::string text = verb.name;
    for (const auto& row : verb.options) {
        if (leading(row))
            text += " " + optionUsage(row);
    }
    for (const auto& row : verb.options) {
        if (!row.shared)
            text += " " + optionUsage(row);
    }
    if (detail == UsageDetail::Short) {
        text += " [TARGET OPTIONS]";
    } else {
        for (const auto& row : verb.options) {
            if (row.shared && !leading(row))
                text += " " + optionUsage(row);
        }
    }
    return text + " [--json]";
}

std::string targetOptionsUsage()
{
    std::string text;
    for (const auto& row : sharedElementOptions(ElementOption::Optional)) {
        if (row.option != "--app" && row.option != "--element")
            text += (text.empty() ? "" : " ") + optionUsage(row);
    }
    return text;
}

std::string outcomeSummary(const nlohmann::json& result)
{
    const auto& action = result.contains("action") && result["action"].is_object() ? result["action"] : result;
    std::string summary = "delivered via " + text(action.value("deliveryPath", nlohmann::json("unknown"))) + ", effect "
        + text(action.value("effect", nlohmann::json("unknown"))) + "\n";
    if (action.contains("verification") && action["verification"].is_object()) {
        const auto& verification = action["verification"];
        summary += "verification: " + text(verification.value("state", nlohmann::json("unknown")));
        for (const auto* key : {"property", "reason", "expected", "actualPreview"}) {
            if (verification.contains(key) && !verification[key].is_null())
                summary += std::string(", ") + key + " " + verification[key].dump();
        }
        summary += "\n";
    }
    if (action.contains("fallbackReason") && action["fallbackReason"].is_string())
        summary += "fallback: " + action["fallbackReason"].get<std::string>() + "\n";
    const auto& escalation = result.contains("escalation") ? result["escalation"] : action.value("escalation", nlohmann::json());
    if (escalation.is_object())
        summary += "escalation: " + text(escalation.value("recommended", nlohmann::json("unknown"))) + " recommended ("
            + text(escalation.value("reason", nlohmann::json(""))) + ")\n";
    return summary;
}

} // namespace orvane::client::ActionVerbs
