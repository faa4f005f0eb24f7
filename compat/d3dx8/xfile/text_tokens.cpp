// The text token source's slow paths: numbers in the rarer forms,
// GUIDs and comments; and the window of a body read in pieces.
#include "text_tokens.h"

#include <algorithm>
#include <cmath>

namespace xfile {

TextTokens::TextTokens(BodyFeed& feed, size_t total, size_t windowBytes)
    : window_(nullptr), p_(nullptr), end_(nullptr), total_(total), feed_(&feed),
      capacity_(std::max<size_t>(std::min(windowBytes, total), 1))
{
    buffer_.reset(new char[capacity_]);
    window_ = p_ = end_ = buffer_.get();
}

bool TextTokens::more()
{
    const size_t read = base_ + size_t(end_ - window_);
    if (!feed_ || read == total_)
        return false;
    const size_t keep = window();
    char* into = buffer_.get();
    if (keep == capacity_) {
        // One token fills the window: a larger one, never past the body.
        const size_t larger = std::min(capacity_ * 2, std::max(total_ - offset(), capacity_ + 1));
        std::unique_ptr<char[]> grown(new char[larger]);
        std::memcpy(grown.get(), p_, keep);
        buffer_ = std::move(grown);
        capacity_ = larger;
        into = buffer_.get();
    } else if (keep != 0 && p_ != into) {
        std::memmove(into, p_, keep);
    }
    base_ = offset();
    window_ = p_ = into;
    end_ = into + keep;
    const size_t got = feed_->read(into + keep, std::min(capacity_ - keep, total_ - read));
    end_ += got;
    return got != 0;
}

bool TextTokens::refill()
{
    more();
    return window() >= kQuickMargin;
}

size_t TextTokens::find(char c, size_t from)
{
    while (has(from)) {
        if (const void* q = std::memchr(p_ + from, c, window() - from))
            return size_t(static_cast<const char*>(q) - p_);
        from = window();
    }
    return kNotFound;
}

uint32_t TextTokens::readUIntAnyForm()
{
    skipSpace();
    const size_t s = offset();
    uint64_t v = 0;
    while (has(0) && unsigned(*p_ - '0') < 10) {
        v = v * 10 + unsigned(*p_ - '0');
        if (v > 0xFFFFFFFFull)
            fail(offset(), "integer out of range");
        ++p_;
    }
    if (offset() == s)
        fail(offset(), p_ == end_ ? "unexpected end of file, expected an integer" : "expected an integer");
    return uint32_t(v);
}

float TextTokens::readFloatAnyForm()
{
    skipSpace();
    const size_t s = offset();
    bool negative = false;
    if (has(0) && (*p_ == '-' || *p_ == '+')) {
        negative = *p_ == '-';
        ++p_;
    }
    // Digits go into the mantissa while it has room; leading zeros take none.
    uint64_t mantissa = 0;
    int exponent = 0;
    const size_t digitsStart = offset();
    while (has(0) && unsigned(*p_ - '0') < 10) {
        if (mantissa < 1000000000000000000ull)
            mantissa = mantissa * 10 + unsigned(*p_ - '0');
        else
            ++exponent;
        ++p_;
    }
    bool any = offset() != digitsStart;
    if (has(0) && *p_ == '.') {
        ++p_;
        const size_t fraction = offset();
        while (has(0) && unsigned(*p_ - '0') < 10) {
            if (mantissa < 1000000000000000000ull) {
                mantissa = mantissa * 10 + unsigned(*p_ - '0');
                --exponent;
            }
            ++p_;
        }
        any = any || offset() != fraction;
    }
    if (!any)
        fail(s, p_ == end_ ? "unexpected end of file, expected a number" : "expected a number");
    if (has(0) && *p_ == '#') {
        // A C runtime's spelling of NaN or infinity (1.#QNAN0, -1.#IND00).
        while (has(0) && (isNameChar(*p_) || *p_ == '#'))
            ++p_;
        return 0.0f;
    }
    if (has(0) && (*p_ == 'e' || *p_ == 'E')) {
        // The exponent's bytes by index from the 'e': taken only when digits follow.
        size_t e = 1;
        bool eneg = false;
        if (has(e) && (p_[e] == '-' || p_[e] == '+')) {
            eneg = p_[e] == '-';
            ++e;
        }
        if (has(e) && unsigned(p_[e] - '0') < 10) {
            int ev = 0;
            while (has(e) && unsigned(p_[e] - '0') < 10) {
                if (ev < 10000)
                    ev = ev * 10 + int(p_[e] - '0');
                ++e;
            }
            exponent += eneg ? -ev : ev;
            p_ += e;
        }
    }
    // In double, then rounded to float: the product's error is far below a float's step.
    double v = double(mantissa);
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
    while (has(0) && *p_ != '>') {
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
    GuidBytes g{be[3], be[2], be[1], be[0], be[5], be[4], be[7], be[6]};
    std::memcpy(g.data() + 8, be + 8, 8);
    return g;
}

void TextTokens::skipComments()
{
    while (has(0)) {
        char c = *p_;
        if ((unsigned char)c <= ' ' || c == ';' || c == ',') {
            ++p_;
        } else if (c == '#' || (c == '/' && has(1) && p_[1] == '/')) {
            // To the line's end; a comment longer than the window is let go as it is read.
            for (;;) {
                if (const void* nl = std::memchr(p_, '\n', window())) {
                    p_ = static_cast<const char*>(nl);
                    break;
                }
                p_ = end_;
                if (!more())
                    return;
            }
        } else {
            break;
        }
    }
}

}  // namespace xfile
