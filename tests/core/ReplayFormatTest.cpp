// The replay file's reader on recordings made by its writer: what a whole
// file gives back, and what each kind of damage or cut gives instead.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ReplayFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds recordings in memory with replay::Writer, edits or cuts their bytes, and checks what
// replay::read makes of the result. makeSample writes a header and then its pieces, noting the
// offset where each part ends; the tests use those offsets to aim at a chosen byte, and readBytes
// returns the verdict, error text and recording together. Two outcomes are kept apart: damage is
// refused with a text naming the place, while a file that merely stops early after its header
// still reads, with ended left false.
replay::Header sampleHeader()
{
    replay::Header header;
    header.seed = 0xC0FFEEu;
    header.build = "test build";
    // The first digest has eight different bytes, so a lost half or a wrong byte order cannot
    // compare equal.
    header.data = {{"Data/ship.x", 104846, 0x1122334455667788ull}, {"Data/lives.jpg", 1188, 42}};
    return header;
}

// Gives each second its own values, so a checkpoint paired with the wrong piece shows up: second 1
// gives 1000, 1001, 1002 and so on, second 2 starts at 2000.
replay::StateDigest digestFor(std::size_t second)
{
    replay::StateDigest digest{};
    for (std::size_t part = 0; part < digest.size(); ++part)
        digest[part] = static_cast<std::uint32_t>(second * 1000 + part);
    return digest;
}

// Three whole seconds and an end piece of 7 passes; each pass's byte is
// its number, so a cut shows where it fell.
struct Sample {
    Bytes bytes;
    std::vector<std::size_t> boundaries;  // where each piece ends
    std::size_t headerBytes = 0;
};

// Writes `seconds` full pieces and then one end piece of `tail` passes, so the defaults give 3 *
// 60 + 7 = 187 passes and four boundaries. The header must go first, as its size is the offset
// where the first piece starts.
Sample makeSample(std::size_t seconds = 3, std::size_t tail = 7)
{
    Sample sample;
    replay::Writer writer;
    writer.header(sampleHeader(), sample.bytes);
    sample.headerBytes = sample.bytes.size();
    std::size_t pass = 0;
    // The bound is inclusive: the extra round, where second equals seconds, writes the end piece.
    for (std::size_t second = 0; second <= seconds; ++second) {
        const bool end = second == seconds;
        Bytes keys(end ? tail : replay::kPassesPerPiece);
        // pass runs on across pieces and is not reset, so key bytes are 0 to 59 in the first piece
        // and 60 to 119 in the second. They would repeat only after 256 passes.
        for (std::uint8_t& key : keys)
            key = static_cast<std::uint8_t>(pass++);
        writer.piece(keys.data(), keys.size(), digestFor(second), end, sample.bytes);
        sample.boundaries.push_back(sample.bytes.size());
    }
    return sample;
}

struct Outcome {
    bool ok;
    std::string error;
    replay::Recording recording;
};

// For an emptied vector data() may be null, so the reader has to cope with a null pointer when the
// size is 0.
Outcome readBytes(const Bytes& bytes)
{
    Outcome outcome;
    outcome.ok = replay::read(bytes.data(), bytes.size(), outcome.recording, outcome.error);
    return outcome;
}

}  // namespace

TEST(ReplayFormat, AWholeFileReadsBackAsWritten)
{
    const Sample sample = makeSample();
    const Outcome outcome = readBytes(sample.bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const replay::Recording& recording = outcome.recording;
    EXPECT_EQ(recording.header.seed, 0xC0FFEEu);
    EXPECT_EQ(recording.header.build, "test build");
    ASSERT_EQ(recording.header.data.size(), 2u);
    EXPECT_EQ(recording.header.data[0].name, "Data/ship.x");
    EXPECT_EQ(recording.header.data[0].size, 104846u);
    EXPECT_EQ(recording.header.data[0].digest, 0x1122334455667788ull);
    ASSERT_EQ(recording.keys.size(), 3u * 60 + 7);
    for (std::size_t pass = 0; pass < recording.keys.size(); ++pass)
        ASSERT_EQ(recording.keys[pass], static_cast<std::uint8_t>(pass));
    ASSERT_EQ(recording.checkpoints.size(), 4u);
    // A checkpoint's pass is the number of passes played by the end of its piece, not an index:
    // piece 1 closes at 2 * 60 = 120, and the end piece at 180 + 7 = 187.
    EXPECT_EQ(recording.checkpoints[1].pass, 120u);
    EXPECT_EQ(recording.checkpoints[1].digest, digestFor(1));
    EXPECT_EQ(recording.checkpoints[3].pass, 187u);
    EXPECT_TRUE(recording.ended);
    // 88 bytes in all: a 4-byte head, one byte per pass, the 20-byte state digest and a 4-byte
    // checksum. The offsets in the damage cases below rely on this layout.
    EXPECT_EQ(sample.boundaries[0] - sample.headerBytes, 4u + 60 + 20 + 4) << "a second's piece";
}

// A run that ends on a second's boundary has an end piece of no passes.
TEST(ReplayFormat, AnEndPieceMayHoldNoPasses)
{
    const Outcome outcome = readBytes(makeSample(2, 0).bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.recording.keys.size(), 120u);
    ASSERT_EQ(outcome.recording.checkpoints.size(), 3u);
    // The empty end piece still adds a checkpoint, at the same pass as the one before it.
    EXPECT_EQ(outcome.recording.checkpoints[2].pass, 120u);
    EXPECT_TRUE(outcome.recording.ended);
}

// Every check covers every byte before it: no single changed byte anywhere
// reads as a recording.
TEST(ReplayFormat, AnyChangedByteIsCaught)
{
    const Sample sample = makeSample();
    for (std::size_t at = 0; at < sample.bytes.size(); ++at) {
        // The lowest bit, the highest bit and all eight; XOR with a nonzero value never leaves the
        // byte as it was.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bytes = sample.bytes;
            bytes[at] ^= flip;
            const Outcome outcome = readBytes(bytes);
            ASSERT_FALSE(outcome.ok) << "byte " << at << " ^ " << int(flip) << " read as " << outcome.recording.keys.size()
                                     << " passes";
        }
    }
}

TEST(ReplayFormat, DamageNamesWhatIsWrong)
{
    const Sample sample = makeSample();
    // Offsets where the pieces start, while the error texts count seconds from 1: an edit at
    // secondPiece is reported as second 2.
    const std::size_t firstPiece = sample.headerBytes;
    const std::size_t secondPiece = sample.boundaries[0];
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        const char* error;
    };
    // The texts are compared whole, so they also fix which check speaks first. A changed version
    // byte is reported as a version, not as a checksum failure, and five bytes of correct magic
    // count as a cut header rather than another format.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "empty"},
        {"another format", [](Bytes& b) { b.assign({'x', 'o', 'f', ' ', '0', '3', '0', '2', 't', 'x', 't', ' '}); },
         "not a recording"},
        {"magic", [](Bytes& b) { b[3] = 'X'; }, "not a recording"},
        {"inside the magic", [](Bytes& b) { b.resize(5); }, "damaged: it ends inside its header"},
        {"inside the header", [&](Bytes& b) { b.resize(sample.headerBytes - 1); }, "damaged: it ends inside its header"},
        {"newer version", [](Bytes& b) { b[8] = 2; }, "format version 2 is newer than this program reads (1)"},
        {"version 0", [](Bytes& b) { b[8] = 0; }, "unknown format version 0"},
        {"header size", [](Bytes& b) { b[10] = 4; }, "damaged: header size 4"},
        {"seed", [](Bytes& b) { b[12] ^= 1; }, "damaged: header checksum"},
        {"a Data digest", [&](Bytes& b) { b[sample.headerBytes - 6] ^= 1; }, "damaged: header checksum"},
        {"a piece's kind", [&](Bytes& b) { b[secondPiece] = 'Q'; }, "damaged: second 2 is not a piece"},
        {"a piece's count", [&](Bytes& b) { b[firstPiece + 1] = 59; }, "damaged: second 1 is not a piece"},
        {"a pass", [&](Bytes& b) { b[secondPiece + 4 + 10] ^= 1; }, "damaged: second 2 checksum"},
        {"a digest", [&](Bytes& b) { b[secondPiece + 4 + 60 + 3] ^= 1; }, "damaged: second 2 checksum"},
        {"two pieces swapped",
         [&](Bytes& b) {
             // Both pieces are 88 bytes long and stay intact, so their own checksums cannot give
             // the swap away. The reader must also tie a piece to its place in the file.
             std::swap_ranges(b.begin() + static_cast<long>(firstPiece), b.begin() + static_cast<long>(secondPiece),
                              b.begin() + static_cast<long>(secondPiece));
         },
         "damaged: second 1 is not a piece"},
        {"a piece repeated",
         [&](Bytes& b) {
             // The copy comes from sample.bytes because inserting a vector's own range into itself
             // is undefined. The second slot then holds the first piece again.
             b.insert(b.begin() + static_cast<long>(secondPiece), sample.bytes.begin() + static_cast<long>(firstPiece),
                      sample.bytes.begin() + static_cast<long>(secondPiece));
         },
         "damaged: second 2 is not a piece"},
        {"bytes after the end", [](Bytes& b) { b.push_back(0); }, "damaged: bytes after its end"},
    };
    for (const Case& c : cases) {
        Bytes bytes = sample.bytes;
        c.edit(bytes);
        const Outcome outcome = readBytes(bytes);
        EXPECT_FALSE(outcome.ok) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
    }
}

// What a recorder killed at any moment leaves: the passes up to its last
// whole piece, and no end.
TEST(ReplayFormat, ACutFileReadsToItsLastWholePiece)
{
    const Sample sample = makeSample();
    // A cut right after the header is the shortest file that still reads: no passes, no
    // checkpoints. One byte less is an error.
    std::vector<std::size_t> cuts = {sample.headerBytes};
    std::vector<std::size_t> passes = {0};
    for (std::size_t piece = 0; piece + 1 < sample.boundaries.size(); ++piece) {
        const std::size_t start = piece == 0 ? sample.headerBytes : sample.boundaries[piece - 1];
        // Offsets into an 88-byte piece: within its head (1 and 3), just after the head (4), among
        // the passes (50) and one byte short of whole (87). In none of them do the piece's passes
        // count, so a cut 50 bytes into the second piece gives 60.
        for (std::size_t inside : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{50},
                                   sample.boundaries[piece] - start - 1}) {
            cuts.push_back(start + inside);
            passes.push_back(piece * 60);
        }
        cuts.push_back(sample.boundaries[piece]);
        passes.push_back((piece + 1) * 60);
    }
    // The end piece lacks its last byte, so its 7 passes are dropped and 180 remain.
    cuts.push_back(sample.boundaries.back() - 1);
    passes.push_back(180);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        Bytes bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<long>(cuts[i]));
        const Outcome outcome = readBytes(bytes);
        ASSERT_TRUE(outcome.ok) << "cut at " << cuts[i] << ": " << outcome.error;
        EXPECT_EQ(outcome.recording.keys.size(), passes[i]) << "cut at " << cuts[i];
        EXPECT_EQ(outcome.recording.checkpoints.size(), passes[i] / 60) << "cut at " << cuts[i];
        EXPECT_FALSE(outcome.recording.ended) << "cut at " << cuts[i];
    }
}

// After a power cut the file system may leave the last write as zeros.
TEST(ReplayFormat, AZeroTailIsACut)
{
    const Sample sample = makeSample();
    Bytes bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<long>(sample.boundaries[1]));
    // 200 zeros are more than two whole pieces, so the reader cannot put this down to a short last
    // piece; it must take the zeros themselves as a cut. Once an end piece has been read, even one
    // zero byte is damage.
    bytes.resize(bytes.size() + 200, 0);
    const Outcome outcome = readBytes(bytes);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.recording.keys.size(), 120u);
    EXPECT_FALSE(outcome.recording.ended);
}

// The checks are the standard CRC-32 (as zlib and most tools give it), so
// others can write the format; and the Data digest is 64-bit FNV-1a.
TEST(ReplayFormat, ChecksAreStandardCrc32AndFnv1a)
{
    // A plain array rather than a string literal, so sizeof gives 9 with no terminating zero in
    // the sum.
    const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(replay::crc32(0, text, sizeof text), 0xCBF43926u);
    // The first argument is the checksum so far, 0 to begin with: four bytes and then five must
    // give the same value as nine at once.
    EXPECT_EQ(replay::crc32(replay::crc32(0, text, 4), text + 4, 5), 0xCBF43926u) << "runs on from a part";
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(replay::fileDigest(a, 1), 0xAF63DC4C8601EC8Cull);
    // With no bytes to mix in, FNV-1a returns its starting value, and the null pointer must not be
    // read.
    EXPECT_EQ(replay::fileDigest(nullptr, 0), 0xCBF29CE484222325ull);
}
