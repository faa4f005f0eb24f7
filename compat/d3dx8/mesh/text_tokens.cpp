// The text token source's slow paths: numbers in the rarer forms,
// GUIDs and comments.
#include "text_tokens.h"

#include <cmath>

namespace xfile {

// Turns the characters at the shared cursor p_ into integers, floats and GUIDs, comparing it with
// end_ before reading a character. The number and GUID readers call skipSpace first and leave the
// cursor just past what they accepted, where the next read begins. Malformed tokens and oversized
// integers go to fail with an offset, whereas a float with no finite value is read as 0.
// skipComments moves the cursor over separators and comments.
uint32_t TextTokens::readUIntAnyForm()
{
    skipSpace();
    const char* s = p_;
    uint64_t v = 0;
    while (p_ != end_ && unsigned(*p_ - '0') < 10) {
        v = v * 10 + unsigned(*p_ - '0');
        // Checked per digit, so v stays below 2^32 before the next multiplication and 64 bits
        // cannot overflow: 4294967295 passes, 4294967296 fails at its last digit.
        if (v > 0xFFFFFFFFull)
            fail(offset(), "integer out of range");
        ++p_;
    }
    if (p_ == s)
        fail(offset(), p_ == end_ ? "unexpected end of file, expected an integer" : "expected an integer");
    return uint32_t(v);
}

float TextTokens::readFloatAnyForm()
{
    skipSpace();
    const char* s = p_;
    bool negative = false;
    if (p_ != end_ && (*p_ == '-' || *p_ == '+')) {
        negative = *p_ == '-';
        ++p_;
    }
    // Digits go into the mantissa while it has room; leading zeros take none.
    uint64_t mantissa = 0;
    int exponent = 0;
    const char* digitsStart = p_;
    while (p_ != end_ && unsigned(*p_ - '0') < 10) {
        // A digit is taken only while the mantissa is below 10^18, so it stays under 10^19 and
        // fits 64 bits. A whole-number digit dropped after that still counts as a power of ten.
        if (mantissa < 1000000000000000000ull)
            mantissa = mantissa * 10 + unsigned(*p_ - '0');
        else
            ++exponent;
        ++p_;
    }
    bool any = p_ != digitsStart;
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        const char* fraction = p_;
        while (p_ != end_ && unsigned(*p_ - '0') < 10) {
            if (mantissa < 1000000000000000000ull) {
                mantissa = mantissa * 10 + unsigned(*p_ - '0');
                // 12.50e1 gives mantissa 1250 and exponent -2, then -1 once the suffix is added,
                // so 125.
                --exponent;
            }
            ++p_;
        }
        any = any || p_ != fraction;
    }
    if (!any)
        fail(size_t(s - begin_), p_ == end_ ? "unexpected end of file, expected a number" : "expected a number");
    if (p_ != end_ && *p_ == '#') {
        // A C runtime's spelling of NaN or infinity (1.#QNAN0, -1.#IND00).
        while (p_ != end_ && (isNameChar(*p_) || *p_ == '#'))
            ++p_;
        return 0.0f;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        const char* e = p_ + 1;
        bool eneg = false;
        if (e != end_ && (*e == '-' || *e == '+')) {
            eneg = *e == '-';
            ++e;
        }
        // The cursor moves past the e only if a digit follows; 1e+ reads as 1 and leaves e+ for
        // the next token.
        if (e != end_ && unsigned(*e - '0') < 10) {
            int ev = 0;
            while (e != end_ && unsigned(*e - '0') < 10) {
                if (ev < 10000)
                    ev = ev * 10 + int(*e - '0');
                ++e;
            }
            exponent += eneg ? -ev : ev;
            p_ = e;
        }
    }
    // In double, then rounded to float: the product's error is far below a float's step.
    double v = double(mantissa);
    // With 0e999 the power would be infinite and its product with zero NaN.
    if (mantissa == 0)
        v = 0.0;
    else if (exponent >= 0 && exponent <= 22)
        v *= kPow10[exponent];
    else if (exponent < 0 && exponent >= -22)
        v *= kInversePow10[-exponent];
    else
        v *= std::pow(10.0, double(exponent));
    float f = float(negative ? -v : v);
    return std::isfinite(f) ? f : 0.0f;
}

GuidBytes TextTokens::readGuid()
{
    skipSpace();
    size_t start = offset();
    if (p_ == end_ || *p_ != '<')
        fail(start, "expected a GUID");
    ++p_;
    uint8_t nibbles[32];
    int count = 0;
    while (p_ != end_ && *p_ != '>') {
        char c = *p_++;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == '-' || c == ' ' || c == '\t')
            continue;
        else
            fail(offset(), "bad character in GUID");
        if (count == 32)
            fail(offset(), "GUID too long");
        nibbles[count++] = uint8_t(v);
    }
    if (p_ == end_)
        fail(offset(), "unterminated GUID");
    ++p_;
    if (count != 32)
        fail(offset(), "GUID too short");
    // Stored in the binary form's byte order: DWORD, WORD, WORD little-endian.
    uint8_t be[16];
    for (int i = 0; i < 16; ++i)
        be[i] = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    // Digits 0011223344556677 are stored as 33 22 11 00 55 44 77 66; the last eight bytes keep
    // their written order.
    GuidBytes g{be[3], be[2], be[1], be[0], be[5], be[4], be[7], be[6]};
    std::memcpy(g.data() + 8, be + 8, 8);
    return g;
}

void TextTokens::skipComments()
{
    while (p_ != end_) {
        char c = *p_;
        if ((unsigned char)c <= ' ' || c == ';' || c == ',') {
            ++p_;
        } else if (c == '#' || (c == '/' && p_ + 1 != end_ && p_[1] == '/')) {
            // The newline itself is left for the next pass, which skips it as a space.
            const void* nl = std::memchr(p_, '\n', size_t(end_ - p_));
            p_ = nl ? static_cast<const char*>(nl) : end_;
        } else {
            break;
        }
    }
}

}  // namespace xfile
