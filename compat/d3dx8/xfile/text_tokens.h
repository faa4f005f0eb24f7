// Text .x bodies as a token source. Separators carry no meaning for the
// templates read here, so every ';' and ',' is skipped like white space:
// missing and doubled ones both read as the exporter meant. Numbers in the
// common forms are read in place; every other form goes the long way.
//
// The body is either in memory whole or read in pieces through a window:
// a large file then never needs a buffer its size, which costs more to
// fault in and clear than to parse. The window moves on when a number's
// quick read wants more than it holds; inside a token the slow paths ask
// for bytes by index (has()), which may move the window, so they never
// keep a pointer across one.
#pragma once

#include "token_source.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace xfile {

// Where a body read in pieces comes from: read() fills `into` with exactly
// the next n bytes the body has (fewer only at its end), or throws to stop
// the load.
class BodyFeed {
public:
    virtual size_t read(char* into, size_t n) = 0;

protected:
    ~BodyFeed() = default;
};

class TextTokens {
public:
    static constexpr size_t kMinNumberBytes = 1;

    // A body in memory, whole.
    TextTokens(const char* begin, const char* end)
        : window_(begin), p_(begin), end_(end), total_(size_t(end - begin))
    {
    }

    // A body of `total` bytes from `feed`, through a window of `windowBytes`
    // (grown only for a token longer than it).
    TextTokens(BodyFeed& feed, size_t total, size_t windowBytes);

    size_t offset() const { return base_ + size_t(p_ - window_); }
    size_t remaining() const { return total_ - offset(); }

    Tok peek()
    {
        skipSpace();
        if (p_ == end_)
            return Tok::End;
        char c = *p_;
        switch (c) {
        case '{': return Tok::Open;
        case '}': return Tok::Close;
        case '<': return Tok::Guid;
        case '"': return Tok::String;
        default: break;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
            return Tok::Number;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            return Tok::Name;
        return Tok::Other;
    }

    // An object's own name may start with a digit; anything but '{' is one.
    bool atObjectName()
    {
        skipSpace();
        return p_ != end_ && isNameChar(*p_);
    }

    std::string readName()
    {
        skipSpace();
        size_t n = 0;
        while (has(n) && isNameChar(p_[n]))
            ++n;
        if (n == 0)
            fail(offset(), "expected a name");
        std::string name(p_, n);
        p_ += n;
        return name;
    }

    void consumeTemplateKeyword() {}

    void expectOpen() { expect('{'); }
    void expectClose() { expect('}'); }

    inline __attribute__((always_inline)) uint32_t readUInt()
    {
        uint32_t v;
        if ((window() >= kQuickMargin || refill()) && quickUInt(v))
            return v;
        return readUIntAnyForm();
    }

    uint32_t readUIntAnyForm();

    inline __attribute__((always_inline)) float readFloat()
    {
        float f;
        if ((window() >= kQuickMargin || refill()) && quickFloat(f))
            return f;
        return readFloatAnyForm();
    }

private:
    static constexpr size_t kQuickMargin = 64;
    static constexpr uint64_t kPowers[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr double kInversePow10[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                               1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                               1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

    // The digits at p among its next eight bytes: how many lead (8 when all
    // are), and in `value` the number the leading ones make.
    static inline __attribute__((always_inline)) int leadingDigits(const char* p, uint64_t& value)
    {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // A byte is a digit when its high nibble is 3 and its low one at most 9.
        const uint64_t other = ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                               (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
        const int n = other ? __builtin_ctzll(other) >> 3 : 8;
        if (n == 0) {
            value = 0;
            return 0;
        }
        // Digit values to the top bytes, then combined in pairs, fours and eights.
        uint64_t v = (w & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
        v = ((v * 2561) >> 8) & 0x00FF00FF00FF00FFull;
        v = ((v * 6553601) >> 16) & 0x0000FFFF0000FFFFull;
        value = (v * 42949672960001ull) >> 32;
        return n;
    }

    // Separators, then an integer of at most seven digits: the index and
    // count form; anything else is left to readUIntAnyForm().
    inline __attribute__((always_inline)) bool quickUInt(uint32_t& out)
    {
        const char* p = p_;
        const char* const stop = p + (kQuickMargin - 40);
        while (kSpaceClass[(unsigned char)*p] == 1)
            if (++p == stop)
                return false;
        uint64_t v;
        const int n = leadingDigits(p, v);
        if (n == 0 || n == 8)
            return false;
        p_ = p + n;
        out = uint32_t(v);
        return true;
    }

    // The form exporters write nearly always, [-]digits[.digits] with at
    // most 18 digits, after a short run of separators; the same value as
    // readFloatAnyForm() gives. Anything else (comments, exponents, long
    // runs, the end of the data near) is left to that, from the start.
    inline __attribute__((always_inline)) bool quickFloat(float& out)
    {
        const char* p = p_;
        const char* const stop = p + (kQuickMargin - 40);  // separators allowed before the number
        while (kSpaceClass[(unsigned char)*p] == 1)
            if (++p == stop)
                return false;
        const bool negative = *p == '-';
        p += negative || *p == '+';
        uint64_t mantissa = 0;
        const char* const digits = p;
        const char* const digitsStop = digits + 18;
        for (unsigned d; (d = unsigned(*p - '0')) < 10 && p != digitsStop; ++p)
            mantissa = mantissa * 10 + d;
        int exponent = 0;
        bool any = p != digits;
        if (*p == '.') {
            // The fraction's first eight bytes at once.
            const char* const fraction = ++p;
            uint64_t v;
            const int n = leadingDigits(p, v);
            const long room = 18 - (p - 1 - digits);
            if (n > room)
                return false;
            mantissa = mantissa * kPowers[n] + v;
            p += n;
            if (n == 8) {
                const char* const fractionStop = fraction + room;
                for (unsigned d; (d = unsigned(*p - '0')) < 10 && p != fractionStop; ++p)
                    mantissa = mantissa * 10 + d;
            }
            exponent = -int(p - fraction);
            any = any || p != fraction;
        }
        const char next = *p;
        if (!any || unsigned(next - '0') < 10 || next == 'e' || next == 'E' || next == '#' || next == '.')
            return false;
        p_ = p;
        const double v = mantissa == 0 ? 0.0 : double(mantissa) * kInversePow10[-exponent];
        out = float(negative ? -v : v);
        return true;
    }

    float readFloatAnyForm();

public:
    std::string readString()
    {
        skipSpace();
        if (p_ == end_ || *p_ != '"')
            fail(offset(), "expected a string");
        const size_t n = find('"', 1);
        if (n == kNotFound)
            fail(offset(), "unterminated string");
        std::string s(p_ + 1, n - 1);
        p_ += n + 1;
        return s;
    }

    GuidBytes readGuid();

    void skipToken()
    {
        skipSpace();
        if (p_ == end_)
            return;
        char c = *p_;
        if (c == '"') {
            readString();
        } else if (c == '<') {
            const size_t n = find('>', 0);
            if (n == kNotFound)
                fail(offset(), "unterminated GUID");
            p_ += n + 1;
        } else if (isNameChar(c)) {
            while (has(0) && isNameChar(*p_))
                ++p_;
        } else {
            ++p_;
        }
    }

private:
    static bool isNameChar(char c)
    {
        return (unsigned char)c > ' ' && c != '{' && c != '}' && c != ';' && c != ',' && c != '"' && c != '<' &&
               c != '>' && c != '#' && c != '[' && c != ']';
    }

    // 1: white space or separator; 2: may open a comment.
    static constexpr std::array<uint8_t, 256> kSpaceClass = [] {
        std::array<uint8_t, 256> t{};
        for (int c = 0; c <= ' '; ++c)
            t[c] = 1;
        t[';'] = t[','] = 1;
        t['#'] = t['/'] = 2;
        return t;
    }();

    inline __attribute__((always_inline)) void skipSpace()
    {
        for (;;) {
            while (p_ != end_ && kSpaceClass[(unsigned char)*p_] == 1)
                ++p_;
            if (p_ != end_) {
                if (kSpaceClass[(unsigned char)*p_] == 2)
                    skipComments();
                return;
            }
            if (!more())
                return;
        }
    }

    void skipComments();

    void expect(char c)
    {
        skipSpace();
        if (p_ == end_)
            fail(offset(), std::string("unexpected end of file, expected '") + c + "'");
        if (*p_ != c)
            fail(offset(), std::string("expected '") + c + "'");
        ++p_;
    }

    size_t window() const { return size_t(end_ - p_); }

    // Whether the byte at p_ + i is in (reading on as far as needed); false
    // only past the body's end. May move the window, and p_ with it.
    bool has(size_t i)
    {
        while (window() <= i)
            if (!more())
                return false;
        return true;
    }

    // The index from p_ of the first c at or after p_ + from, or kNotFound.
    static constexpr size_t kNotFound = ~size_t(0);
    size_t find(char c, size_t from);

    // More of the body into the window, keeping [p_, end_); false when the
    // body has no more. refill(): the same, true when a quick read fits after.
    bool more();
    bool refill();

    const char* window_;  // the window's first byte, at offset base_ in the body
    const char* p_;
    const char* end_;
    size_t base_ = 0;
    size_t total_;
    BodyFeed* feed_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = 0;
};

}  // namespace xfile
