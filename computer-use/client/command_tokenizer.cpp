#include "command_tokenizer.hpp"

namespace orvane::client::CommandTokenizer {

namespace {

bool isBlank(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

} // namespace

Result split(const std::string& line)
{
    Result result;
    std::string word;
    // A word exists once any of its characters or quotes was seen, so '' is an empty word.
    bool inWord = false;
    std::size_t index = 0;
    const auto finishWord = [&] {
        if (inWord)
            result.words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };
    while (index < line.size()) {
        const char character = line[index];
        if (isBlank(character)) {
            finishWord();
            ++index;
        } else if (character == '#' && !inWord && result.words.empty()) {
            break;
        } else if (character == '\\') {
            if (index + 1 >= line.size())
                return {{}, "a backslash ends the line"};
            word.push_back(line[index + 1]);
            inWord = true;
            index += 2;
        } else if (character == '\'') {
            const auto end = line.find('\'', index + 1);
            if (end == std::string::npos)
                return {{}, "a single quote is not closed"};
            word.append(line, index + 1, end - index - 1);
            inWord = true;
            index = end + 1;
        } else if (character == '"') {
            inWord = true;
            ++index;
            for (;;) {
                if (index >= line.size())
                    return {{}, "a double quote is not closed"};
                const char inside = line[index];
                if (inside == '"') {
                    ++index;
                    break;
                }
                if (inside == '\\' && index + 1 < line.size() && (line[index + 1] == '"' || line[index + 1] == '\\')) {
                    word.push_back(line[index + 1]);
                    index += 2;
                } else {
                    word.push_back(inside);
                    ++index;
                }
            }
        } else {
            word.push_back(character);
            inWord = true;
            ++index;
        }
    }
    finishWord();
    return result;
}

} // namespace orvane::client::CommandTokenizer
