// The replay file's bytes: little-endian throughout; every check is the
// CRC-32 of every byte of the file before it that is not itself a check, so
// a changed byte anywhere (and pieces swapped, dropped or repeated) fails
// the next check, while a file cut short reads as far as its last whole
// piece. (Checks stay out of the running sum: a CRC run on over its own
// value comes to the same constant whatever came before.)
#include "game/ReplayFormat.h"

#include <cstring>

namespace replay {

namespace {

const std::uint8_t kPieceKind = 'P';
const std::uint8_t kEndKind = 'E';
const std::size_t kPieceHeadBytes = 4;
const std::size_t kDigestBytes = 4 * kPartCount;
// Magic, version, header size, seed, passes a piece, the two counts, the check.
const std::size_t kFixedHeaderBytes = 8 + 2 + 2 + 4 + 1 + 1 + 1 + 4;

struct CrcTable {
    std::uint32_t entries[256];
    CrcTable()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
    }
};
const CrcTable g_crcTable;

void put8(std::vector<std::uint8_t>& out, std::uint8_t value)
{
    out.push_back(value);
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t limit)
{
    const std::size_t length = text.size() < limit ? text.size() : limit;
    put8(out, static_cast<std::uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::uint64_t get(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Reads the header's fields in order, never past its end.
struct Cursor {
    const std::uint8_t* at;
    std::size_t left;
    bool ok = true;

    std::uint64_t take(int bytes)
    {
        if (!ok || left < static_cast<std::size_t>(bytes)) {
            ok = false;
            return 0;
        }
        const std::uint64_t value = get(at, bytes);
        at += bytes;
        left -= static_cast<std::size_t>(bytes);
        return value;
    }
    std::string text(std::size_t limit)
    {
        const std::size_t length = static_cast<std::size_t>(take(1));
        if (!ok || length > limit || length > left) {
            ok = false;
            return {};
        }
        std::string value(reinterpret_cast<const char*>(at), length);
        at += length;
        left -= length;
        return value;
    }
};

bool allZero(const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool fail(std::string& error, const std::string& why)
{
    error = why;
    return false;
}

bool readHeader(const std::uint8_t* bytes, std::size_t size, Header& header, std::uint8_t& perPiece,
                std::size_t& headerBytes, std::string& error)
{
    if (size == 0)
        return fail(error, "empty");
    const std::size_t magicBytes = size < sizeof kMagic ? size : sizeof kMagic;
    if (std::memcmp(bytes, kMagic, magicBytes) != 0)
        return fail(error, "not a recording");
    if (size < 12)
        return fail(error, "damaged: it ends inside its header");
    const auto version = static_cast<std::uint16_t>(get(bytes + 8, 2));
    if (version > kVersion)
        return fail(error, "format version " + std::to_string(version) + " is newer than this program reads (" +
                               std::to_string(kVersion) + ")");
    if (version != kVersion)
        return fail(error, "unknown format version " + std::to_string(version));
    headerBytes = static_cast<std::size_t>(get(bytes + 10, 2));
    if (headerBytes > size)
        return fail(error, "damaged: it ends inside its header");
    if (headerBytes < kFixedHeaderBytes)
        return fail(error, "damaged: header size " + std::to_string(headerBytes));
    const std::size_t checkAt = headerBytes - 4;
    if (crc32(0, bytes, checkAt) != get(bytes + checkAt, 4))
        return fail(error, "damaged: header checksum");

    Cursor cursor{bytes + 12, checkAt - 12};
    header.seed = static_cast<std::uint32_t>(cursor.take(4));
    perPiece = static_cast<std::uint8_t>(cursor.take(1));
    header.build = cursor.text(kMaxBuildText);
    const auto files = static_cast<std::size_t>(cursor.take(1));
    if (!cursor.ok || files > kMaxDataFiles || perPiece != kPassesPerPiece)
        return fail(error, "damaged: header fields");
    header.data.clear();
    for (std::size_t i = 0; i < files && cursor.ok; ++i) {
        DataFile file;
        file.name = cursor.text(kMaxDataName);
        file.size = static_cast<std::uint32_t>(cursor.take(4));
        file.digest = cursor.take(8);
        header.data.push_back(std::move(file));
    }
    if (!cursor.ok || cursor.left != 0)
        return fail(error, "damaged: header fields");
    return true;
}

}  // namespace

const char* partName(std::size_t part)
{
    static const char* const kNames[kPartCount] = {"status", "player", "enemies", "player shots", "enemy shots"};
    return part < kPartCount ? kNames[part] : "?";
}

std::uint32_t crc32(std::uint32_t running, const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = ~running;
    for (std::size_t i = 0; i < size; ++i)
        crc = g_crcTable.entries[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::uint64_t fileDigest(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

void Writer::header(const Header& header, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> bytes(kMagic, kMagic + sizeof kMagic);
    put16(bytes, kVersion);
    put16(bytes, 0);  // the size, once known
    put32(bytes, header.seed);
    put8(bytes, kPassesPerPiece);
    putText(bytes, header.build, kMaxBuildText);
    const std::size_t files = header.data.size() < kMaxDataFiles ? header.data.size() : kMaxDataFiles;
    put8(bytes, static_cast<std::uint8_t>(files));
    for (std::size_t i = 0; i < files; ++i) {
        putText(bytes, header.data[i].name, kMaxDataName);
        put32(bytes, header.data[i].size);
        put64(bytes, header.data[i].digest);
    }
    const std::size_t total = bytes.size() + 4;
    bytes[10] = static_cast<std::uint8_t>(total);
    bytes[11] = static_cast<std::uint8_t>(total >> 8);
    m_crc = crc32(0, bytes.data(), bytes.size());
    put32(bytes, m_crc);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void Writer::piece(const std::uint8_t* keys, std::size_t count, const StateDigest& digest, bool end,
                   std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> bytes;
    put8(bytes, end ? kEndKind : kPieceKind);
    put8(bytes, static_cast<std::uint8_t>(count));
    m_crc = crc32(m_crc, bytes.data(), 2);
    put16(bytes, static_cast<std::uint16_t>(m_crc));
    const std::size_t body = bytes.size();
    bytes.insert(bytes.end(), keys, keys + count);
    for (std::uint32_t part : digest)
        put32(bytes, part);
    m_crc = crc32(m_crc, bytes.data() + body, bytes.size() - body);
    put32(bytes, m_crc);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool read(const std::uint8_t* bytes, std::size_t size, Recording& out, std::string& error)
{
    out = Recording{};
    std::uint8_t perPiece = 0;
    std::size_t at = 0;
    if (!readHeader(bytes, size, out.header, perPiece, at, error))
        return false;
    std::uint32_t crc = crc32(0, bytes, at - 4);
    std::uint64_t second = 0;
    while (at < size) {
        ++second;
        const std::size_t left = size - at;
        // Killed while writing: a piece begun and not finished, or, after a
        // power cut, a tail the file system filled with zeros.
        if (left < kPieceHeadBytes || allZero(bytes + at, left))
            return true;
        const std::uint8_t kind = bytes[at];
        const std::size_t count = bytes[at + 1];
        const std::uint32_t headCrc = crc32(crc, bytes + at, 2);
        if (headCrc % 0x10000u != get(bytes + at + 2, 2))
            return fail(error, "damaged: second " + std::to_string(second) + " is not a piece");
        const bool end = kind == kEndKind;
        if ((kind != kPieceKind && !end) || (kind == kPieceKind && count != perPiece) || count > perPiece)
            return fail(error, "damaged: second " + std::to_string(second) + " is not a piece");
        const std::size_t pieceBytes = kPieceHeadBytes + count + kDigestBytes + 4;
        if (left < pieceBytes)
            return true;
        const std::uint8_t* piece = bytes + at;
        crc = crc32(headCrc, piece + kPieceHeadBytes, pieceBytes - kPieceHeadBytes - 4);
        if (crc != get(piece + pieceBytes - 4, 4))
            return fail(error, "damaged: second " + std::to_string(second) + " checksum");
        out.keys.insert(out.keys.end(), piece + kPieceHeadBytes, piece + kPieceHeadBytes + count);
        Checkpoint checkpoint;
        checkpoint.pass = out.keys.size();
        for (std::size_t part = 0; part < kPartCount; ++part)
            checkpoint.digest[part] = static_cast<std::uint32_t>(get(piece + kPieceHeadBytes + count + 4 * part, 4));
        out.checkpoints.push_back(checkpoint);
        at += pieceBytes;
        if (end) {
            if (at != size)
                return fail(error, "damaged: bytes after its end");
            out.ended = true;
        }
    }
    return true;
}

}  // namespace replay
