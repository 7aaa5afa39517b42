#pragma once
// The whole text of a file the test checks outside the provider (a saved document, a file a
// command wrote); empty when it cannot be read.

#include <fstream>
#include <iterator>
#include <string>

namespace orvane::testing {

inline std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace orvane::testing
