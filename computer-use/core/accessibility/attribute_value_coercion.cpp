#include "core/accessibility/attribute_value_coercion.hpp"

#include "core/support/text_trimming.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace orvane {

namespace {

bool isAsciiDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool allAsciiDigits(std::string_view text)
{
    for (const char character : text) {
        if (!isAsciiDigit(character))
            return false;
    }
    return true;
}

// A signed decimal integer ("-" allowed, no "+"), all of the text, fitting 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// An optional sign followed by one or more ASCII digits.
bool isSignedDigitString(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() && allAsciiDigits(text);
}

std::optional<std::int64_t> signedDigitString(std::string_view text)
{
    if (!isSignedDigitString(text))
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    return decimalInteger(text);
}

// The C locale, owned for one conversion, so that the process locale never changes what a
// number means.
class CLocale {
public:
    CLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
    ~CLocale()
    {
        if (locale_)
            freelocale(locale_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

// strtod in the C locale over the whole text: decimal or hexadecimal notation with an optional
// sign. Absent when anything is left over or the result is not finite.
std::optional<double> parseFiniteDouble(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const CLocale locale;
    if (!locale.get())
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, locale.get());
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

AttributeValueCoercion::AttributeValueCoercion(const std::optional<AccessibilityValue>& existingValue, const std::string& requested)
    : writeValue_(requested)
{
    if (!existingValue)
        return;
    const auto existing = decode(*existingValue);
    if (!existing)
        return;
    if (auto coerced = coerce(requested, *existing))
        writeValue_ = std::move(*coerced);
}

AccessibilityValue AttributeValueCoercion::writeAttributeValue() const
{
    return std::visit([](const auto& value) { return AccessibilityValue(value); }, writeValue_);
}

AttributeValueCoercion::ReadbackComparison AttributeValueCoercion::compare(const std::optional<AccessibilityValue>& readback) const
{
    if (!readback)
        return Unsupported{};
    const auto decoded = decode(*readback);
    if (!decoded)
        return Unsupported{};
    if (*decoded == writeValue_)
        return Match{preview(*decoded)};
    return Mismatch{preview(*decoded)};
}

std::optional<AttributeValueCoercion::Value> AttributeValueCoercion::decode(const AccessibilityValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return Value(*text);
    if (const auto* flag = std::get_if<bool>(&value))
        return Value(*flag);
    if (const auto* number = std::get_if<double>(&value)) {
        if (!std::isfinite(*number))
            return std::nullopt;
        return Value(*number);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return Value(*integer);
    return std::nullopt;
}

std::optional<AttributeValueCoercion::Value> AttributeValueCoercion::coerce(const std::string& text, const Value& matching)
{
    if (std::holds_alternative<std::string>(matching))
        return Value(text);
    const auto trimmed = TextTrimming::trimmedWhitespaceAndNewlines(text);
    if (std::holds_alternative<std::int64_t>(matching)) {
        if (auto integer = parseInteger(trimmed))
            return Value(*integer);
        return std::nullopt;
    }
    if (std::holds_alternative<double>(matching)) {
        if (auto number = parseFiniteDouble(trimmed))
            return Value(*number);
        return std::nullopt;
    }
    const auto lowered = TextTrimming::asciiLowercased(trimmed);
    if (lowered == "true" || lowered == "1")
        return Value(true);
    if (lowered == "false" || lowered == "0")
        return Value(false);
    return std::nullopt;
}

std::optional<std::int64_t> AttributeValueCoercion::parseInteger(std::string_view text)
{
    if (isSignedDigitString(text)) {
        if (auto value = signedDigitString(text))
            return value;
    }

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    std::string_view mantissa = text;
    std::int64_t exponent = 0;
    bool exponentOverflow = false;
    if (const auto split = text.find_first_of("eE"); split != std::string_view::npos) {
        mantissa = text.substr(0, split);
        const auto exponentText = text.substr(split + 1);
        if (!isSignedDigitString(exponentText))
            return std::nullopt;
        if (auto value = signedDigitString(exponentText))
            exponent = *value;
        else
            exponentOverflow = true;
    }

    const auto point = mantissa.find('.');
    std::string_view integerDigits = mantissa;
    std::string_view fractionDigits;
    if (point != std::string_view::npos) {
        integerDigits = mantissa.substr(0, point);
        fractionDigits = mantissa.substr(point + 1);
        if (fractionDigits.find('.') != std::string_view::npos)
            return std::nullopt;
    }
    if (!allAsciiDigits(integerDigits) || !allAsciiDigits(fractionDigits))
        return std::nullopt;
    if (integerDigits.empty() && fractionDigits.empty())
        return std::nullopt;

    std::string digits = std::string(integerDigits) + std::string(fractionDigits);
    const auto firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        return 0;
    digits.erase(0, firstSignificant);
    if (exponentOverflow)
        return std::nullopt;

    const auto fractionCount = static_cast<std::int64_t>(fractionDigits.size());
    // So many places after the point that no digit string here could fill them.
    if (exponent < std::numeric_limits<std::int64_t>::min() + fractionCount)
        return std::nullopt;
    const std::int64_t shift = exponent - fractionCount;
    if (shift < 0) {
        // The leading digit is not zero, so dropping every digit would need a fractional part.
        // Negated as unsigned: the shift may be the smallest 64-bit value.
        const auto dropped = std::uint64_t{0} - static_cast<std::uint64_t>(shift);
        if (dropped >= digits.size())
            return std::nullopt;
        if (digits.find_first_not_of('0', digits.size() - dropped) != std::string::npos)
            return std::nullopt;
        digits.resize(digits.size() - dropped);
    } else {
        constexpr std::int64_t maximumDigits = std::numeric_limits<std::int64_t>::digits10 + 1;
        if (shift > maximumDigits - static_cast<std::int64_t>(digits.size()))
            return std::nullopt;
        digits.append(static_cast<std::size_t>(shift), '0');
    }
    if (negative)
        digits.insert(digits.begin(), '-');
    return decimalInteger(digits);
}

std::string AttributeValueCoercion::preview(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    const double number = std::get<double>(value);
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    std::string shortest(buffer, error == std::errc() ? end : buffer);
    // An integral value in plain notation reads as a floating-point number: 2.0, not 2.
    if (shortest.find_first_not_of("-0123456789") == std::string::npos)
        shortest += ".0";
    return shortest;
}

} // namespace orvane
