// The binary token source's slow paths: skipping tokens, and the start of
// each list of numbers.
#include "binary_tokens.h"

namespace xfile {

// Moves the cursor over whole tokens and opens the number lists that readUInt and readFloat draw
// from. skipToken drops what is left of an open list, or else one token with its payload; at the
// end of the data it does nothing. nextList leaves the cursor on the first element with listLeft_
// at least 1.
void BinaryTokens::skipToken()
{
    if (listLeft_) {
        p_ += size_t(listLeft_) * (listFloat_ ? floatSize() : 4);
        listLeft_ = 0;
        return;
    }
    if (p_ == end_)
        return;
    if (remaining() < 2)
        fail(offset(), "truncated token");
    uint16_t id = tokenId();
    p_ += 2;
    switch (id) {
    case 1:
    case 2: {
        uint32_t n = readDword();
        need(n);
        p_ += n;
        break;
    }
    case 3: need(4); p_ += 4; break;
    case 5: need(16); p_ += 16; break;
    case 6:
    case 7: {
        uint32_t n = readDword();
        size_t each = id == 6 ? 4 : floatSize();
        // Division avoids overflow in n * each: 23 bytes hold 23 / 8 = 2 doubles, so n = 3 fails.
        if (n > remaining() / each)
            fail(offset(), "list longer than the file");
        p_ += size_t(n) * each;
        break;
    }
    default:
        if ((id >= 10 && id <= 20) || id == 31 || (id >= 40 && id <= 52))
            break;
        // The id is already consumed, so stepping back 2 reports where the token starts.
        fail(offset() - 2, "unknown token " + std::to_string(id));
    }
}

void BinaryTokens::nextList()
{
    for (;;) {
        if (p_ == end_)
            fail(offset(), "unexpected end of file, expected a number");
        if (remaining() < 2)
            fail(offset(), "truncated token");
        uint16_t id = tokenId();
        if (id == 19 || id == 20) {
            p_ += 2;
            continue;
        }
        // A lone integer is treated as a list of one, with the cursor left on its value.
        if (id == 3) {
            p_ += 2;
            need(4);
            listLeft_ = 1;
            listFloat_ = false;
            return;
        }
        if (id != 6 && id != 7)
            fail(offset(), "expected a number");
        p_ += 2;
        uint32_t n = readDword();
        size_t each = id == 6 ? 4 : floatSize();
        if (n > remaining() / each)
            fail(offset(), "list of " + std::to_string(n) + " numbers is longer than the file");
        // An empty list supplies no number, so the search goes on with the next token.
        if (n == 0)
            continue;
        listLeft_ = n;
        listFloat_ = id == 7;
        return;
    }
}

}  // namespace xfile
