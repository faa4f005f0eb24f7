#include "mszip.h"

#include "xfile_reader.h"

#include <zlib.h>

#include <algorithm>

namespace xfile {

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t kMaxBlockBytes = 32768;

// MSZIP block headers from byte 20 to the end: each gives its inflated size
// (1 to 32 KB) and its packed size, which must lie inside the file. Returns
// the sum of the inflated sizes, or fails at the first bad header or once
// the sum passes the limit.
bool scanBlocks(const uint8_t* data, size_t size, uint64_t& total, std::string& what, size_t& at)
{
    total = 0;
    for (size_t pos = 20; pos < size;) {
        at = pos;
        if (size - pos < 6) {
            what = "truncated compressed block header";
            return false;
        }
        const uint32_t rawSize = le16(data + pos);
        const uint32_t packedSize = le16(data + pos + 2);
        if (packedSize < 2 || data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            what = "bad compressed block signature";
            return false;
        }
        if (packedSize > size - pos - 4) {
            what = "compressed block runs past the end of the file";
            return false;
        }
        if (rawSize == 0 || rawSize > kMaxBlockBytes) {
            what = "bad compressed block size " + std::to_string(rawSize);
            return false;
        }
        total += rawSize;
        if (total > kMaxInflatedBytes) {
            what = "the compressed blocks inflate past the limit of " + std::to_string(kMaxInflatedBytes) +
                   " bytes (256 MB)";
            return false;
        }
        pos += 4 + packedSize;
    }
    return true;
}

// Room for `more` bytes at the end of `out`, growing at most to `total`:
// the output grows as blocks inflate, never to a size no block has given.
void grow(std::vector<uint8_t>& out, size_t more, size_t total)
{
    const size_t need = out.size() + more;
    if (need > out.capacity())
        out.reserve(std::min(std::max(need, out.capacity() * 2), total));
    out.resize(need);
}

}  // namespace

// MSZIP: blocks of raw deflate, each inflated with the previous block's
// output as its dictionary. The declared size must agree with the blocks
// before any is inflated. `at` reports the file offset of a fault.
bool inflateBody(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& what, size_t& at)
{
    if (size < 20) {
        at = size;
        what = "truncated compressed header";
        return false;
    }
    const uint32_t declared = le32(data + 16);
    at = 16;
    if (declared > kMaxInflatedBytes + 16) {
        what = "declares " + std::to_string(declared) + " inflated bytes, more than the limit of " +
               std::to_string(kMaxInflatedBytes) + " bytes (256 MB)";
        return false;
    }
    uint64_t total = 0;
    if (!scanBlocks(data, size, total, what, at))
        return false;
    // The declared size counts the 16-byte header; some writers leave it out.
    if (total + 16 != declared && total != declared) {
        at = 16;
        what = "declared size " + std::to_string(declared) + " disagrees with the " + std::to_string(total) +
               " bytes its blocks give";
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        at = 16;
        what = "cannot start decompression";
        return false;
    }
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    size_t block = 0;
    for (size_t pos = 20; pos < size; ++block) {
        const uint32_t rawSize = le16(data + pos);
        const uint32_t packedSize = le16(data + pos + 2);
        const size_t prev = out.size();
        grow(out, rawSize, size_t(total));
        if (inflateReset(&z) != Z_OK) {
            at = pos;
            what = "decompression failed";
            return false;
        }
        if (prev) {
            const size_t dict = std::min<size_t>(prev, kMaxBlockBytes);
            inflateSetDictionary(&z, out.data() + prev - dict, uInt(dict));
        }
        z.next_in = const_cast<Bytef*>(data + pos + 6);
        z.avail_in = packedSize - 2;
        z.next_out = out.data() + prev;
        z.avail_out = rawSize;
        const int rc = inflate(&z, Z_FINISH);
        if (rc == Z_STREAM_END && z.avail_out != 0) {
            at = pos;
            what = "compressed block " + std::to_string(block + 1) + " inflates to " +
                   std::to_string(rawSize - z.avail_out) + " bytes of the " + std::to_string(rawSize) + " it declares";
            return false;
        }
        if (rc != Z_STREAM_END) {
            at = pos + 6 + (packedSize - 2 - z.avail_in);
            what = "compressed block " + std::to_string(block + 1) + " is corrupt";
            return false;
        }
        pos += 4 + packedSize;
    }
    return true;
}

}  // namespace xfile
