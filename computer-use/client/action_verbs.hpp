#pragma once
// ActionVerbs declares the client's action verbs as table rows: each row names the verb, the
// provider method it calls and the command-line options it takes, and each option names the
// request parameter it fills and the kind of value it reads. The translation from command
// line to request parameters and the readable summary of an action answer are pure functions
// of these rows, so that every verb reads and reports its options the same way.
//
// Not CLI11: its errors are its own texts ("--app is required", "The following argument was not
// expected: ..."), its exceptions carry no option to rebuild ours from, and it checks required
// options before it reports an unknown word (`click --bogus` would say that --app is required,
// not "unknown option --bogus for click"); it also takes a repeated flag silently where a verb
// says "--restore-window is given twice", and an empty value where get-app-state says
// "get-app-state needs --app". The command lines and their usage errors are the client's
// interface.

#include "usage_error.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::client::ActionVerbs {

enum class OptionKind {
    String,      // the text as given
    Choice,      // one of the option's choices
    Number,      // a finite number
    WholeNumber, // a non-negative whole number that fits 32 bits
    Flag,        // stands alone; sets the parameter to true
    OffFlag,     // stands alone; sets the parameter to false
    JsonObject,  // a JSON object, such as '{"x":10,"y":10,"w":20,"h":20}'
};

struct OptionRow {
    std::string option;    // "--element"
    std::string parameter; // "elementIndex"
    OptionKind kind = OptionKind::String;
    std::string valueName; // shown in the usage: "N", "TEXT", ...
    std::vector<std::string> choices;
    bool required = false;
    // Another parameter the option fills with a fixed value ("--perception-bounds" also
    // selects the perception target).
    std::string alsoParameter;
    std::string alsoValue;
    // One of the options every element action takes (sharedElementOptions).
    bool shared = false;
};

// Whether a verb's shared options include --element, and whether it must be given.
enum class ElementOption { Optional, Required, None };

struct ActionVerb {
    std::string name;   // "right-click"
    std::string method; // "rightClick"
    std::string summary;
    std::vector<OptionRow> options; // the verb's own options, then the shared ones
};

// The action verbs, in the order the help lists them.
const std::vector<ActionVerb>& actionVerbs();
const ActionVerb* findVerb(const std::string& name);

// The options every element action takes, besides the verb's own.
std::vector<OptionRow> sharedElementOptions(ElementOption element);

struct ActionRequest {
    nlohmann::json params = nlohmann::json::object();
    bool json = false; // --json: print the whole answer
};

// The request parameters of one command line (the words after the verb). Throws UsageError
// for an unknown or repeated option, a missing or malformed value, or a missing required
// option.
ActionRequest requestParameters(const ActionVerb& verb, const std::vector<std::string>& arguments);

// A request that names an element by index but no snapshot id or token gets `snapshotId`,
// the id of the last observation of its application, so that the provider checks the
// element against what was seen. Anything the command named itself wins.
nlohmann::json withRememberedSnapshot(nlohmann::json params, const std::optional<std::string>& snapshotId);

// A non-negative whole number that fits 32 bits, as window and element options take; throws
// UsageError "{option} needs a whole number, not '{text}'".
std::int64_t wholeNumber(const std::string& option, const std::string& text);
// A finite number; throws UsageError "{option} needs a number, not '{text}'".
double number(const std::string& option, const std::string& text);

enum class UsageDetail {
    Full,  // every option
    Short, // the shared options other than --app and --element as [TARGET OPTIONS]
};

// "click --app NAME [--element N] [--x N] ... [--json]"
std::string usage(const ActionVerb& verb, UsageDetail detail);

// The shared options that the short usage leaves out, as the help lists them once.
std::string targetOptionsUsage();

// The readable lines of an action answer's outcome: path and effect, the verification, the
// fallback reason and the escalation when present.
std::string outcomeSummary(const nlohmann::json& result);

} // namespace orvane::client::ActionVerbs
