// Binary .x bodies as a token source: 16-bit token ids; numbers arrive in
// lists that are read as one stream, whatever way the writer split them.
#pragma once

#include "token_source.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace xfile {

// A forward cursor over a caller's bytes, which it does not copy, so they must outlive it. It
// stands either at a token or, while listLeft_ is not zero, inside a number list whose header is
// already consumed. peek tells the caller what comes next, and the read and expect methods consume
// it or fail with the byte offset. Because readUInt and readFloat open a new list whenever the
// current one runs out, callers need not know where lists begin or end.
class BinaryTokens {
public:
    // The smallest stored size of a number: integers and single floats take 4 bytes, doubles 8.
    static constexpr size_t kMinNumberBytes = 4;

    BinaryTokens(const uint8_t* begin, const uint8_t* end, bool doubles)
        : begin_(begin), p_(begin), end_(end), doubles_(doubles)
    {
    }

    size_t offset() const { return size_t(p_ - begin_); }
    size_t remaining() const { return size_t(end_ - p_); }

    // Consumes nothing but separators (19 and 20), so repeated calls agree. Inside a list the
    // bytes at p_ are raw elements, not a token id, hence the early return. Ids without a case
    // become Other, and skipToken decides whether they are known.
    Tok peek()
    {
        if (listLeft_)
            return Tok::Number;
        for (;;) {
            if (p_ == end_)
                return Tok::End;
            if (remaining() < 2)
                fail(offset(), "truncated token");
            switch (tokenId()) {
            case 1: return Tok::Name;
            case 2: return Tok::String;
            case 3:
            case 6:
            case 7: return Tok::Number;
            case 5: return Tok::Guid;
            case 10: return Tok::Open;
            case 11: return Tok::Close;
            case 19:
            case 20: p_ += 2; continue;
            case 31: return Tok::Template;
            default: return Tok::Other;
            }
        }
    }

    bool atObjectName() { return peek() == Tok::Name; }

    std::string readName()
    {
        if (peek() != Tok::Name)
            fail(offset(), "expected a name");
        p_ += 2;
        uint32_t n = readDword();
        need(n);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

    // Checks nothing itself: call it right after peek has returned Template, which also puts p_
    // past any separators.
    void consumeTemplateKeyword() { p_ += 2; }

    void expectOpen()
    {
        if (peek() != Tok::Open)
            fail(offset(), p_ == end_ ? "unexpected end of file, expected '{'" : "expected '{'");
        p_ += 2;
    }
    // Fails while a list still has unread numbers, since peek then reports Number.
    void expectClose()
    {
        if (peek() != Tok::Close)
            fail(offset(), p_ == end_ ? "unexpected end of file, expected '}'" : "expected '}'");
        p_ += 2;
    }

    uint32_t readUInt()
    {
        if (!listLeft_)
            nextList();
        --listLeft_;
        if (!listFloat_)
            return readDword();
        double v = readElement();
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        // Fractions are cut off below: 2.9 gives 2.
        if (!(v >= 0.0 && v <= 4294967295.0))
            fail(offset(), "integer out of range");
        return uint32_t(v);
    }

    float readFloat()
    {
        if (!listLeft_)
            nextList();
        --listLeft_;
        if (!listFloat_)
            return float(readDword());
        float f = float(readElement());
        // Infinities and NaN from the data become 0 instead of spreading into later arithmetic.
        return std::isfinite(f) ? f : 0.0f;
    }

    std::string readString()
    {
        if (peek() != Tok::String)
            fail(offset(), "expected a string");
        p_ += 2;
        uint32_t n = readDword();
        need(n);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        // Padding zeros counted in the length are dropped, while zeros inside the text stay.
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        // The terminator is a separator token; skip it if present.
        if (remaining() >= 2 && (tokenId() == 19 || tokenId() == 20))
            p_ += 2;
        return s;
    }

    GuidBytes readGuid()
    {
        if (peek() != Tok::Guid)
            fail(offset(), "expected a GUID");
        p_ += 2;
        need(16);
        GuidBytes g;
        std::memcpy(g.data(), p_, 16);
        p_ += 16;
        return g;
    }

    void skipToken();

private:
    // Reads two bytes, low one first, without a bounds check; callers make sure that remaining()
    // is at least 2.
    uint16_t tokenId() const { return uint16_t(p_[0] | p_[1] << 8); }
    size_t floatSize() const { return doubles_ ? 8 : 4; }

    void need(size_t n)
    {
        if (n > remaining())
            fail(offset(), "unexpected end of file");
    }

    // memcpy is used because values can lie at odd addresses, for example after a name of odd
    // length.
    uint32_t readDword()
    {
        need(4);
        uint32_t v;
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return v;
    }

    // Has no bounds check of its own: nextList has already made sure that the whole list fits.
    double readElement()
    {
        if (doubles_) {
            double d;
            std::memcpy(&d, p_, 8);
            p_ += 8;
            return d;
        }
        float f;
        std::memcpy(&f, p_, 4);
        p_ += 4;
        return f;
    }

    // Called when listLeft_ is 0; calling it earlier would take list elements for token ids.
    void nextList();

    const uint8_t* begin_;
    // Stays between begin_ and end_; remaining() would wrap to a huge size if it passed end_.
    const uint8_t* p_;
    const uint8_t* end_;
    bool doubles_;
    // Elements of the open list not yet read; listFloat_ has a meaning only while this is not
    // zero.
    uint32_t listLeft_ = 0;
    bool listFloat_ = false;
};

}  // namespace xfile
