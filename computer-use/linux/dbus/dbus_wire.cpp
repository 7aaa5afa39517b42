#include "linux/dbus/dbus_wire.hpp"

#include "linux/dbus/gvariant_layout.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace orvane::DBusWire {

namespace {

constexpr std::uint8_t protocolVersion = 1;
constexpr std::uint8_t noAutoStartFlag = 0x2;
constexpr char nativeByteOrder = std::endian::native == std::endian::little ? 'l' : 'B';
// The protocol's bound on an array's contents.
constexpr std::uint32_t maxArrayBytes = 64u << 20;

enum HeaderField : std::uint8_t {
    pathField = 1,
    interfaceField = 2,
    memberField = 3,
    errorNameField = 4,
    replySerialField = 5,
    destinationField = 6,
    senderField = 7,
    signatureField = 8,
    unixFdsField = 9,
};

// How a value of the type whose signature starts with `code` is aligned.
std::size_t alignmentOf(char code)
{
    switch (code) {
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 's':
    case 'o':
    case 'a':
    case 'h':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default: // 'y', 'g', 'v'
        return 1;
    }
}

// The size of a fixed-size number whose signature is `code`, or 0.
std::size_t numberSize(char code)
{
    switch (code) {
    case 'y':
        return 1;
    case 'n':
    case 'q':
        return 2;
    case 'i':
    case 'u':
        return 4;
    case 'x':
    case 't':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

// The end of the complete type that starts at `signature`, in a signature already checked.
const char* completeTypeEnd(const char* signature)
{
    switch (*signature) {
    case 'a':
        return completeTypeEnd(signature + 1);
    case '(':
    case '{': {
        const char close = *signature == '(' ? ')' : '}';
        ++signature;
        while (*signature != close)
            signature = completeTypeEnd(signature);
        return signature + 1;
    }
    default:
        return signature + 1;
    }
}

// A D-Bus signature: complete types the protocol knows (no maybe types, dictionary entries only
// as array elements, no empty structures), at most 255 characters.
bool isSignature(const char* terminated)
{
    const std::string_view text(terminated);
    if (text.size() > 255 || !g_variant_is_signature(terminated))
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char code = text[at];
        if (code == 'm' || code == '*' || code == '?' || code == 'r')
            return false;
        if (code == '(' && at + 1 < text.size() && text[at + 1] == ')')
            return false;
        if (code == '{' && (at == 0 || text[at - 1] != 'a'))
            return false;
    }
    return true;
}

template <typename Number> Number swapBytes(Number value)
{
    std::uint8_t raw[sizeof(Number)];
    std::memcpy(raw, &value, sizeof(Number));
    for (std::size_t low = 0, high = sizeof(Number) - 1; low < high; ++low, --high)
        std::swap(raw[low], raw[high]);
    std::memcpy(&value, raw, sizeof(Number));
    return value;
}

// Writes values at the end of one message being built.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out), start_(out.size()) {}

    std::size_t offset() const { return out_.size() - start_; }

    void align(std::size_t alignment)
    {
        while (offset() % alignment != 0)
            out_.push_back(0);
    }

    template <typename Number> void number(Number value)
    {
        align(sizeof(Number));
        const auto at = out_.size();
        out_.resize(at + sizeof(Number));
        std::memcpy(out_.data() + at, &value, sizeof(Number));
    }

    template <typename Number> void numberAt(std::size_t offset, Number value)
    {
        std::memcpy(out_.data() + start_ + offset, &value, sizeof(Number));
    }

    void byte(std::uint8_t value) { out_.push_back(value); }

    void string(std::string_view text)
    {
        number(static_cast<std::uint32_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }

    void signature(std::string_view text)
    {
        byte(static_cast<std::uint8_t>(text.size()));
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }

    bool value(GVariant* value)
    {
        switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_BOOLEAN:
            number<std::uint32_t>(g_variant_get_boolean(value) ? 1 : 0);
            return true;
        case G_VARIANT_CLASS_BYTE:
            byte(g_variant_get_byte(value));
            return true;
        case G_VARIANT_CLASS_INT16:
            number(g_variant_get_int16(value));
            return true;
        case G_VARIANT_CLASS_UINT16:
            number(g_variant_get_uint16(value));
            return true;
        case G_VARIANT_CLASS_INT32:
            number(g_variant_get_int32(value));
            return true;
        case G_VARIANT_CLASS_UINT32:
            number(g_variant_get_uint32(value));
            return true;
        case G_VARIANT_CLASS_INT64:
            number(g_variant_get_int64(value));
            return true;
        case G_VARIANT_CLASS_UINT64:
            number(g_variant_get_uint64(value));
            return true;
        case G_VARIANT_CLASS_DOUBLE:
            number(g_variant_get_double(value));
            return true;
        case G_VARIANT_CLASS_STRING:
        case G_VARIANT_CLASS_OBJECT_PATH: {
            gsize length = 0;
            const gchar* text = g_variant_get_string(value, &length);
            string({text, length});
            return true;
        }
        case G_VARIANT_CLASS_SIGNATURE:
            signature(g_variant_get_string(value, nullptr));
            return true;
        case G_VARIANT_CLASS_VARIANT: {
            const OwnedVariant inner(g_variant_get_variant(value));
            const char* type = g_variant_get_type_string(inner.get());
            if (!isSignature(type))
                return false;
            signature(type);
            return this->value(inner.get());
        }
        case G_VARIANT_CLASS_ARRAY: {
            number<std::uint32_t>(0);
            const auto lengthAt = offset() - sizeof(std::uint32_t);
            align(alignmentOf(g_variant_get_type_string(value)[1]));
            const auto elementsAt = offset();
            if (!children(value))
                return false;
            const auto length = offset() - elementsAt;
            if (length > maxArrayBytes)
                return false;
            numberAt(lengthAt, static_cast<std::uint32_t>(length));
            return true;
        }
        case G_VARIANT_CLASS_TUPLE:
        case G_VARIANT_CLASS_DICT_ENTRY:
            align(8);
            return children(value);
        default: // handles and maybe types have no place here
            return false;
        }
    }

    bool children(GVariant* container)
    {
        const gsize count = g_variant_n_children(container);
        for (gsize index = 0; index < count; ++index) {
            const OwnedVariant child(g_variant_get_child_value(container, index));
            if (!value(child.get()))
                return false;
        }
        return true;
    }

    void header(HeaderField code, std::string_view type, std::string_view text)
    {
        align(8);
        byte(code);
        signature(type);
        if (type == "g")
            signature(text);
        else
            string(text);
    }

    void undo() { out_.resize(start_); }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t start_;
};

// Reads the values of one received message; every read is checked against its end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes), swapped_(bytes[0] != nativeByteOrder) {}

    std::size_t offset() const { return at_; }
    void moveTo(std::size_t offset) { at_ = offset; }
    void limitTo(std::size_t end) { end_ = end; }

    bool align(std::size_t alignment)
    {
        const auto padded = (at_ + alignment - 1) / alignment * alignment;
        if (padded > end_)
            return false;
        at_ = padded;
        return true;
    }

    template <typename Number> bool number(Number& value)
    {
        if (!align(sizeof(Number)) || end_ - at_ < sizeof(Number))
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(Number));
        if (swapped_)
            value = swapBytes(value);
        at_ += sizeof(Number);
        return true;
    }

    bool byte(std::uint8_t& value)
    {
        if (at_ >= end_)
            return false;
        value = bytes_[at_++];
        return true;
    }

    // The text of a string or object path ('s', 'o') or a signature ('g'), which the message
    // ends with a nul of its own and holds no other nul.
    bool text(char code, std::string_view& value)
    {
        std::size_t length = 0;
        if (code == 'g') {
            std::uint8_t byteLength = 0;
            if (!byte(byteLength))
                return false;
            length = byteLength;
        } else {
            std::uint32_t wordLength = 0;
            if (!number(wordLength))
                return false;
            length = wordLength;
        }
        if (end_ - at_ < length + 1 || bytes_[at_ + length] != 0)
            return false;
        const auto* start = reinterpret_cast<const char*>(bytes_.data() + at_);
        if (std::memchr(start, 0, length))
            return false;
        value = {start, length};
        at_ += length + 1;
        switch (code) {
        case 's':
            return g_utf8_validate(start, static_cast<gssize>(length), nullptr);
        case 'o':
            return g_variant_is_object_path(start);
        default:
            return isSignature(start);
        }
    }

    // Reads one value of the complete type at `signature`, which moves past it, and appends it
    // to out_ in GVariant's serialised form.
    bool value(const char*& signature, int depth)
    {
        if (depth > maxNesting)
            return false;
        const char code = *signature;
        if (const auto size = numberSize(code)) {
            ++signature;
            return numberValue(size);
        }
        switch (code) {
        case 'b': {
            ++signature;
            std::uint32_t flag = 0;
            if (!number(flag) || flag > 1)
                return false;
            out_.push_back(static_cast<std::uint8_t>(flag));
            return true;
        }
        case 's':
        case 'o':
        case 'g': {
            ++signature;
            std::string_view found;
            if (!text(code, found))
                return false;
            out_.insert(out_.end(), found.begin(), found.end());
            out_.push_back(0);
            return true;
        }
        case 'v': {
            ++signature;
            std::string_view type;
            if (!text('g', type) || type.empty() || completeTypeEnd(type.data()) != type.data() + type.size())
                return false;
            // The value, a zero byte, then its type.
            GVariantLayout::padTo(out_, 8);
            const char* inner = type.data();
            if (!value(inner, depth + 1))
                return false;
            out_.push_back(0);
            out_.insert(out_.end(), type.begin(), type.end());
            return true;
        }
        case 'a':
            ++signature;
            return array(signature, depth + 1);
        case '(':
            return structure(signature, depth + 1);
        default: // 'h' (no descriptors are passed) or anything the signature check let through
            return false;
        }
    }

    // Reads the values of a whole signature as a tuple of them.
    OwnedVariant values(std::string_view signature)
    {
        const std::string tupleType = "(" + std::string(signature) + ")";
        out_.clear();
        const char* members = tupleType.c_str();
        if (!structure(members, 1))
            return nullptr;
        GBytes* bytes = g_bytes_new(out_.data(), out_.size());
        auto tuple = ownedVariant(g_variant_new_from_bytes(G_VARIANT_TYPE(tupleType.c_str()), bytes, FALSE));
        g_bytes_unref(bytes);
        return tuple;
    }

private:
    bool numberValue(std::size_t size)
    {
        GVariantLayout::padTo(out_, size);
        switch (size) {
        case 1:
            return appendNumber<std::uint8_t>();
        case 2:
            return appendNumber<std::uint16_t>();
        case 4:
            return appendNumber<std::uint32_t>();
        default:
            return appendNumber<std::uint64_t>();
        }
    }

    template <typename Number> bool appendNumber()
    {
        Number value = 0;
        if (!number(value))
            return false;
        const auto at = out_.size();
        out_.resize(at + sizeof(Number));
        std::memcpy(out_.data() + at, &value, sizeof(Number));
        return true;
    }

    // A structure, or a dictionary entry, starting at its opening bracket: its members, then
    // the end offsets of all but its last variable-sized member, last first.
    bool structure(const char*& signature, int depth)
    {
        if (!align(8))
            return false;
        const auto layout = GVariantLayout::layoutOf(signature);
        const char close = *signature == '(' ? ')' : '}';
        ++signature;
        GVariantLayout::padTo(out_, layout.alignment);
        const auto start = out_.size();
        std::vector<std::size_t> ends;
        while (*signature != close) {
            const char* member = signature;
            if (!value(signature, depth))
                return false;
            if (*signature != close && GVariantLayout::layoutOf(member).fixedSize == 0)
                ends.push_back(out_.size() - start);
        }
        ++signature;
        if (layout.fixedSize != 0) {
            out_.resize(start + layout.fixedSize, 0);
            return true;
        }
        std::reverse(ends.begin(), ends.end());
        GVariantLayout::appendFramingOffsets(out_, start, ends);
        return true;
    }

    // An array whose element type starts at `signature` (past the 'a'): its elements, then the
    // end offset of each when they differ in size.
    bool array(const char*& signature, int depth)
    {
        const char* element = signature;
        signature = completeTypeEnd(element);
        std::uint32_t length = 0;
        if (!number(length) || length > maxArrayBytes || !align(alignmentOf(*element)) || end_ - at_ < length)
            return false;
        const std::size_t end = at_ + length;
        const auto layout = GVariantLayout::layoutOf(element);
        GVariantLayout::padTo(out_, layout.alignment);
        // Numbers in this machine's byte order are taken as they lie.
        if (const auto size = numberSize(*element); size && !swapped_) {
            if (length % size != 0)
                return false;
            out_.insert(out_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(end));
            at_ = end;
            return true;
        }
        const auto start = out_.size();
        const auto outerEnd = end_;
        end_ = end;
        std::vector<std::size_t> ends;
        while (at_ < end) {
            const char* next = element;
            if (!(*element == '{' ? structure(next, depth) : value(next, depth)))
                return false;
            if (layout.fixedSize == 0)
                ends.push_back(out_.size() - start);
        }
        end_ = outerEnd;
        GVariantLayout::appendFramingOffsets(out_, start, ends);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    bool swapped_;
    std::size_t at_ = 0;
    std::size_t end_ = bytes_.size();
    // The value being read, in GVariant's serialised form.
    std::vector<std::uint8_t> out_;
};

std::uint32_t readUint32(std::span<const std::uint8_t> header, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, header.data() + offset, sizeof value);
    return header[0] == nativeByteOrder ? value : swapBytes(value);
}

bool isName(std::string_view text, gboolean (*check)(const gchar*))
{
    if (text.empty() || text.size() > 255)
        return false;
    return check(std::string(text).c_str());
}

} // namespace

bool appendMethodCall(std::vector<std::uint8_t>& out, const MethodCall& call, std::uint32_t serial)
{
    std::string signature;
    if (call.arguments) {
        if (!g_variant_is_of_type(call.arguments, G_VARIANT_TYPE_TUPLE))
            return false;
        const std::string_view tuple = g_variant_get_type_string(call.arguments);
        signature = tuple.substr(1, tuple.size() - 2);
        if (!isSignature(signature.c_str()))
            return false;
    }
    if (!g_variant_is_object_path(std::string(call.path).c_str()) || !isName(call.member, g_dbus_is_member_name)
        || (!call.interface.empty() && !isName(call.interface, g_dbus_is_interface_name))
        || (!call.destination.empty() && !isName(call.destination, g_dbus_is_name)) || serial == 0)
        return false;

    Writer writer(out);
    writer.byte(static_cast<std::uint8_t>(nativeByteOrder));
    writer.byte(static_cast<std::uint8_t>(MessageType::methodCall));
    writer.byte(call.noAutoStart ? noAutoStartFlag : 0);
    writer.byte(protocolVersion);
    writer.number<std::uint32_t>(0); // body length, known at the end
    writer.number(serial);
    writer.number<std::uint32_t>(0); // header fields' length, known after them
    writer.header(pathField, "o", call.path);
    if (!call.interface.empty())
        writer.header(interfaceField, "s", call.interface);
    writer.header(memberField, "s", call.member);
    if (!call.destination.empty())
        writer.header(destinationField, "s", call.destination);
    if (!signature.empty())
        writer.header(signatureField, "g", signature);
    writer.numberAt<std::uint32_t>(12, static_cast<std::uint32_t>(writer.offset() - fixedHeaderBytes));
    writer.align(8);
    const auto bodyAt = writer.offset();
    if (call.arguments && !writer.children(call.arguments)) {
        writer.undo();
        return false;
    }
    const auto bodyLength = writer.offset() - bodyAt;
    if (writer.offset() > maxMessageBytes) {
        writer.undo();
        return false;
    }
    writer.numberAt<std::uint32_t>(4, static_cast<std::uint32_t>(bodyLength));
    return true;
}

bool appendValues(std::vector<std::uint8_t>& out, GVariant* tuple)
{
    if (!g_variant_is_of_type(tuple, G_VARIANT_TYPE_TUPLE))
        return false;
    Writer writer(out);
    if (writer.children(tuple))
        return true;
    writer.undo();
    return false;
}

std::optional<std::size_t> messageLength(std::span<const std::uint8_t> header)
{
    if (header.size() < fixedHeaderBytes || (header[0] != 'l' && header[0] != 'B') || header[3] != protocolVersion)
        return std::nullopt;
    const std::uint64_t fields = readUint32(header, 12);
    const std::uint64_t body = readUint32(header, 4);
    const std::uint64_t length = (fixedHeaderBytes + fields + 7) / 8 * 8 + body;
    if (length > maxMessageBytes)
        return std::nullopt;
    return static_cast<std::size_t>(length);
}

std::optional<Message> decode(std::span<const std::uint8_t> bytes)
{
    const auto length = messageLength(bytes);
    if (!length || *length != bytes.size())
        return std::nullopt;
    const std::uint8_t type = bytes[1];
    if (type < static_cast<std::uint8_t>(MessageType::methodCall) || type > static_cast<std::uint8_t>(MessageType::signal))
        return std::nullopt;
    Message message;
    message.type = static_cast<MessageType>(type);
    message.serial = readUint32(bytes, 8);
    if (message.serial == 0)
        return std::nullopt;

    Reader reader(bytes);
    const std::size_t fieldsEnd = fixedHeaderBytes + readUint32(bytes, 12);
    reader.moveTo(fixedHeaderBytes);
    reader.limitTo(fieldsEnd);
    std::string_view signature;
    bool hasReplySerial = false;
    while (reader.offset() < fieldsEnd) {
        std::uint8_t code = 0;
        std::string_view fieldType;
        if (!reader.align(8) || !reader.byte(code) || !reader.text('g', fieldType))
            return std::nullopt;
        const auto expect = [&](std::string_view wanted) { return fieldType == wanted; };
        switch (code) {
        case replySerialField:
            if (!expect("u") || !reader.number(message.replySerial))
                return std::nullopt;
            hasReplySerial = true;
            break;
        case errorNameField: {
            std::string_view name;
            if (!expect("s") || !reader.text('s', name))
                return std::nullopt;
            message.errorName = name;
            break;
        }
        case signatureField:
            if (!expect("g") || !reader.text('g', signature))
                return std::nullopt;
            break;
        case unixFdsField: {
            std::uint32_t descriptors = 0;
            if (!expect("u") || !reader.number(descriptors) || descriptors != 0)
                return std::nullopt;
            break;
        }
        default: {
            // Other fields (and codes this reader does not know) are read and left.
            if (fieldType.empty() || completeTypeEnd(fieldType.data()) != fieldType.data() + fieldType.size())
                return std::nullopt;
            const char* next = fieldType.data();
            if (!reader.value(next, 1))
                return std::nullopt;
        }
        }
    }
    if (reader.offset() != fieldsEnd)
        return std::nullopt;
    reader.limitTo(bytes.size());
    if (!reader.align(8))
        return std::nullopt;
    if ((message.type == MessageType::methodReturn || message.type == MessageType::error) && !hasReplySerial)
        return std::nullopt;
    if (message.type == MessageType::error && message.errorName.empty())
        return std::nullopt;
    message.body = reader.values(signature);
    if (!message.body || reader.offset() != bytes.size())
        return std::nullopt;
    return message;
}

} // namespace orvane::DBusWire
