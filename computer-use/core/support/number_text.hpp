#pragma once
// Decimal text of floating-point numbers as answers and digests write them: the shortest text
// that reads back as the same number, with ".0" after an integral value ("2.0", "0.5",
// "1e+20"). Pure; safe on any thread.

#include <string>

namespace orvane::NumberText {

std::string floatingPointText(double value);

} // namespace orvane::NumberText
