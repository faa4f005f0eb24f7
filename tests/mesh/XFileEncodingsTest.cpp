// The binary and compressed encodings read as the same mesh in text, and
// compressed bodies held to their blocks and to the inflated limit.
#include "XFileChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace xtest;
using xfile::Scene;

// Feeds one mesh to the reader in its different encodings and checks that the geometry and
// materials agree, then damages compressed files one field at a time. Binary input comes from the
// shared token builder, and compressed input from packing a plain file into small blocks. The
// compressed layout the tests rely on is 16 bytes of header, a 4-byte declared size, then blocks
// that each start with two 16-bit sizes.
TEST(XFileReader, BinaryWithSplitListsAndSixtyFourBitFloats)
{
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles);
        Scene s = parseOk(binaryQuad(doubles));
        ASSERT_EQ(s.positions.size(), 5u);
        EXPECT_FLOAT_EQ(s.positions[4].y, 0.1234567890123f);
        // Triangles come out grouped by material: the triangle 1,4,3 has material 0 and leads,
        // although the file lists it second. The quad 0,1,3,2 follows as a fan from its first
        // corner, 0,1,3 and 0,3,2.
        EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 4, 3, 0, 1, 3, 0, 3, 2}));
        EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1, 1}));
        ASSERT_EQ(s.materials.size(), 2u);
        EXPECT_EQ(s.materials[0].texture, "red.png");
        EXPECT_FLOAT_EQ(s.materials[0].material.Emissive.b, 0.6f);
        EXPECT_EQ(s.materials[1].material.Diffuse.a, 0.5f);
    }
}

TEST(XFileReader, CompressedTextAndBinaryReadAsUncompressed)
{
    // Small blocks, so back-references across block boundaries occur.
    std::string text = kHeader + "Mesh {\n 8;\n";
    // Each line is 30 bytes and differs from the last in one digit, so with 48-byte blocks a
    // repeat often reaches into the block before.
    for (int i = 0; i < 8; ++i)
        text += " 1.000000;2.000000;" + std::to_string(i) + ".000000;,\n";
    text += " 2; 4;0,1,2,3;, 4;4,5,6,7;;\n}\n";
    for (const std::string& plain : {text, binaryQuad(false)}) {
        const Scene expected = parseOk(plain);
        const std::string packed = fixtures::compress(plain, 48);
        ASSERT_GT(packed.size(), 16u + 4 + 3 * 6);
        Scene s = parseOk(packed);
        EXPECT_EQ(s.positions.size(), expected.positions.size());
        EXPECT_EQ(s.indices, expected.indices);
        EXPECT_EQ(s.materials.size(), expected.materials.size());
    }
}

TEST(XFileReader, CompressedBodiesAgreeWithTheirBlocksAndStayUnderTheLimit)
{
    const std::string good = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    auto setDeclared = [](std::string file, uint32_t size) {
        file.replace(16, 4, reinterpret_cast<const char*>(&size), 4);
        return file;
    };
    const std::string packed = fixtures::compress(good, 16);
    // The whole plain file, header included: 65 bytes here, of which the blocks carry the 49 after
    // the header.
    const uint32_t inflated = uint32_t(good.size());

    // Block 2 claims 10 bytes more than its data gives; the declared total agrees.
    std::string shortBlock = setDeclared(packed, inflated + 10);
    // Block 1 starts at byte 20 and its packed length is the little-endian pair at 22 and 23;
    // skipping its 4 bytes of sizes and that length lands on block 2. The casts keep a byte of
    // 0x80 or more from turning negative where char is signed.
    const size_t second = 20 + 4 + uint8_t(packed[22]) + (uint8_t(packed[23]) << 8);
    shortBlock[second] = char(uint8_t(shortBlock[second]) + 10);

    // 8193 headers of 32 KB blocks: past 256 MB before any is inflated.
    std::string huge = "xof 0303tzip0032";
    // Declares exactly the limit, so the declared size passes and the blocks themselves must trip
    // the check.
    const uint32_t limit = uint32_t(xfile::kMaxInflatedBytes);
    huge.append(reinterpret_cast<const char*>(&limit), 4);
    // 8192 blocks of 32768 bytes make exactly 268435456, so the block after them is the first one
    // over. Each takes 7 bytes of file, which puts it at byte 20 + 8192 * 7.
    for (int i = 0; i < 8193; ++i)
        huge += std::string("\x00\x80\x03\x00", 4) + "CK" + std::string(1, '\x03');

    const struct {
        const char* label;
        std::string file, message;
    } cases[] = {
        {"declares 4 GB", setDeclared(packed, 0xFFFFFFFFu),
         "t.x: byte 16: declares 4294967295 inflated bytes, more than the limit of 268435456 bytes (256 MB)"},
        {"declares more than its blocks", setDeclared(packed, inflated + 1),
         "t.x: byte 16: declared size " + std::to_string(inflated + 1) + " disagrees with the " +
             std::to_string(inflated - 16) + " bytes its blocks give"},
        {"blocks past the limit", huge,
         "t.x: byte " + std::to_string(20 + 8192 * 7) + ": the compressed blocks inflate past the limit of 268435456 bytes (256 MB)"},
        {"block inflates short", shortBlock,
         "t.x: byte " + std::to_string(second) + ": compressed block 2 inflates to 16 bytes of the 26 it declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseError(c.file), c.message);
    }
    // Either way of counting the header in the declared size reads.
    EXPECT_EQ(parseOk(setDeclared(packed, inflated - 16)).positions.size(), 3u);
}

}  // namespace
