// What the object walker reads a .x body through: the token kinds both
// body forms share, the fault a token source throws, and the interface a
// token source gives (TokenSource). The text and binary sources meet it.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xfile {

enum class Tok { End, Name, Open, Close, Guid, String, Number, Template, Other };

using GuidBytes = std::array<uint8_t, 16>;

// Where in the body reading stopped, and why; parse() turns it into the
// message with a line (text) or a byte (binary).
struct ParseError {
    size_t pos;  // offset in the body
    std::string what;
};

[[noreturn]] inline void fail(size_t pos, std::string what) { throw ParseError{pos, std::move(what)}; }

// ASCII letters compared without case: the templates' names are read so.
inline bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A source of tokens over one body in memory. Numbers run as one stream,
// whatever separators or lists the file splits them with; each read fails
// (throws ParseError) when the data does not hold what was asked for.
template <class R>
concept TokenSource = requires(R r) {
    // The fewest bytes one number takes: with remaining(), a bound on how
    // many numbers the rest of the body can hold.
    { R::kMinNumberBytes } -> std::convertible_to<size_t>;
    { r.offset() } -> std::same_as<size_t>;
    { r.remaining() } -> std::same_as<size_t>;
    { r.peek() } -> std::same_as<Tok>;
    { r.atObjectName() } -> std::same_as<bool>;  // a name may start an object here
    { r.readName() } -> std::same_as<std::string>;
    r.consumeTemplateKeyword();
    r.expectOpen();
    r.expectClose();
    { r.readUInt() } -> std::same_as<uint32_t>;
    { r.readFloat() } -> std::same_as<float>;
    { r.readString() } -> std::same_as<std::string>;
    { r.readGuid() } -> std::same_as<GuidBytes>;
    r.skipToken();
};

}  // namespace xfile
