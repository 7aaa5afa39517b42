#pragma once
// AttributeValueCoercion turns the text a client asks to write into an element's "AXValue"
// into the kind of value the element already holds (text, integer, floating-point number or
// boolean), and compares what the element reads back afterwards with what was written.
// Pure functions over attribute values; integers are parsed on digit strings, never through
// floating point, so that no large integer is rounded on its way in.

#include "platform/accessibility_service.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane {

class AttributeValueCoercion {
public:
    // The value kinds, in this order: text, signed 64-bit integer, double, boolean. Equal when
    // the same kind holds equal payloads (floating-point equality for doubles).
    using Value = std::variant<std::string, std::int64_t, double, bool>;

    struct Match {
        std::string actualPreview;
        bool operator==(const Match&) const = default;
    };
    struct Mismatch {
        std::string actualPreview;
        bool operator==(const Mismatch&) const = default;
    };
    struct Unsupported {
        bool operator==(const Unsupported&) const = default;
    };
    using ReadbackComparison = std::variant<Match, Mismatch, Unsupported>;

    // The element's current value decides the kind of the written value; an element without a
    // readable value, or a request that does not read as that kind, gets the requested text.
    AttributeValueCoercion(const std::optional<AccessibilityValue>& existingValue, const std::string& requested);

    const Value& writeValue() const { return writeValue_; }
    // The value to hand to the accessibility service.
    AccessibilityValue writeAttributeValue() const;
    ReadbackComparison compare(const std::optional<AccessibilityValue>& readback) const;

    static std::optional<Value> decode(const AccessibilityValue& value);
    static std::optional<Value> coerce(const std::string& text, const Value& matching);
    static std::optional<std::int64_t> parseInteger(std::string_view text);
    // Text as it is, integers in decimal, doubles as the shortest text that reads back the same
    // (with ".0" after an integral value), booleans as "true" or "false".
    static std::string preview(const Value& value);

private:
    Value writeValue_;
};

} // namespace orvane
