// Fuzzes how the device helper reads its standard input: line assembly with its limit and
// the parsing of a command with its typed parameters and clamps.

#include "logic/command_line_reader.hpp"
#include "logic/command_parameters.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void readParameters(const orvane::simhelper::ParsedCommand& command)
{
    using namespace orvane::simhelper::CommandParameters;
    if (!command.parameters.is_object())
        return;
    for (const auto& item : command.parameters.items()) {
        const char* key = item.key().c_str();
        (void)stringParameter(command.parameters, key);
        (void)boolParameter(command.parameters, key);
        (void)numberParameter(command.parameters, key);
        (void)stringListParameter(command.parameters, key);
        if (auto integer = integerParameter(command.parameters, key)) {
            (void)clampFps(*integer);
            (void)clampMaxDim(*integer);
            (void)clampBitrate(*integer);
            (void)clampButtonDurationMs(*integer);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane::simhelper;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A small limit so that the overflow path is reached as often as the line path.
    CommandLineReader reader(64 + size / 2);
    auto handle = [](const CommandLineReader::Item& item) {
        if (item.kind != CommandLineReader::Kind::line)
            return;
        if (auto command = CommandParameters::parseCommandLine(item.text))
            readParameters(*command);
    };
    for (std::size_t offset = 0; offset < input.size();) {
        const std::size_t chunk = 1 + (input.size() - offset) / 3;
        reader.feed(input.substr(offset, chunk));
        offset += chunk;
        while (auto item = reader.next())
            handle(*item);
    }
    if (auto rest = reader.finish())
        handle(*rest);
    return 0;
}
