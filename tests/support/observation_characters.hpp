#pragma once
// What an agent reads in one answer of the provider, counted the way the observation-economy
// figures count it: the tree text, the tree difference, the lines of the elements a query matched
// (in "matches", in a wait's summary and in a batch's steps) and the list of windows, in
// characters; a screenshot apart, by the size of its encoded data. And the index of an element
// as an agent finds it in a line of the tree text.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing::ObservationCharacters {

struct Count {
    std::size_t text = 0;
    std::size_t screenshotBytes = 0;
    // The whole answer as JSON, records and outcomes included, without the screenshot's data:
    // what an agent handed the raw answer would read.
    std::size_t answerBytes = 0;
    Count& operator+=(const Count& other)
    {
        text += other.text;
        screenshotBytes += other.screenshotBytes;
        answerBytes += other.answerBytes;
        return *this;
    }
};

// Characters are UTF-8 code points, as a model's reader sees them.
std::size_t characters(std::string_view text);

Count of(const nlohmann::json& answer);
// of(), with answerBytes counted too.
Count ofAnswer(const nlohmann::json& answer);

// The element index a line of tree text starts with (after its indentation); none for a line
// that names no element (the header, the focus sentence, a budget's note).
std::optional<long> indexOfLine(std::string_view line);

// The index of the first element line of `treeText` that holds every one of `parts`.
std::optional<long> indexOfFirstLine(std::string_view treeText, const std::vector<std::string_view>& parts);

} // namespace orvane::testing::ObservationCharacters
