// Names from files and callers (texture names in a model, file names, font
// faces) as the stand-in's messages print them: control characters (C0,
// DEL, and C1 as UTF-8 writes them) and bytes that are not UTF-8 come out as
// \xHH, and newline, carriage return and tab as \n, \r and \t, so a name
// cannot move the cursor, recolour the terminal or start a line of its own.
// Everything else, backslashes included, is printed as it is. A long name
// is shortened to its start, its end and its length (shortenedName).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace compat {

namespace printable_detail {

// The length of the well-formed UTF-8 sequence of two or more bytes that
// starts at i, or 0.
inline std::size_t utf8Sequence(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    // U+0080 to U+009F are the C1 controls.
    if (lead == 0xC2 && byte(i + 1) <= 0x9F)
        return 0;
    return length;
}

}  // namespace printable_detail

inline std::string printableName(std::string_view name)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const std::size_t length = c >= 0x80 ? printable_detail::utf8Sequence(name, i) : 0) {
            out.append(name.substr(i, length));
            i += length;
            continue;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        ++i;
    }
    return out;
}

// Names longer than this are shortened where they are printed.
constexpr std::size_t kShownNameBytes = 160;
constexpr std::size_t kShownEndBytes = 64;

// The name itself up to kShownNameBytes; past that its first and last
// kShownEndBytes (cut between characters, not inside one) and its length:
// "Data/aaaa...aaaa.png (10485760 bytes)".
inline std::string shortenedName(std::string_view name)
{
    if (name.size() <= kShownNameBytes)
        return std::string(name);
    const auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
    std::size_t head = kShownEndBytes;
    for (std::size_t back = 0; back < 3 && head > 0 && continuation(head); ++back)
        --head;
    std::size_t tail = name.size() - kShownEndBytes;
    for (std::size_t on = 0; on < 3 && tail < name.size() && continuation(tail); ++on)
        ++tail;
    return std::string(name.substr(0, head)) + "..." + std::string(name.substr(tail)) + " (" +
           std::to_string(name.size()) + " bytes)";
}

}  // namespace compat
