// Files the .x reader refuses: malformed input failing with the line or
// byte, every truncation of a good file, and paths that are not regular
// files, failing by name without blocking.
#include "XFileChecks.h"
#include "file_read.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

using namespace xtest;
using xfile::Scene;

// Drives the reader through input it must refuse and checks both that it fails and how it says so.
// A table of broken files covers text, binary and compressed input, a sweep cuts good files at
// successive lengths, and a last test hands over paths that cannot be read as ordinary files. The
// first two parse from memory under the name "t.x"; the last goes through parseFile, which also
// reports the kind of failure. Each table row holds a label for the trace, the file's bytes and a
// piece of the expected message.
struct Malformed {
    const char* label;
    std::string file;
    const char* message;  // expected part of the message
};

TEST(XFileReader, MalformedInputFailsWithThePosition)
{
    const std::string good = kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    std::string deep = kHeader;
    // 4000 open braces on one line: the reader must get through the nesting to the end of the file
    // and report the missing '}', not run out of stack on the way.
    for (int i = 0; i < 4000; ++i)
        deep += "Frame {";
    const std::string bin = binaryQuad(false);
    // Keeps the 16-byte header of the good binary file and adds a Mesh that has only been opened,
    // its own header cut off. That ends at byte 28; the list token and its count take 6 more,
    // hence byte 34 in the expected message. The count bytes ff ff ff 0f are 268435455, low byte
    // first, with no numbers behind them.
    std::string badList = bin.substr(0, 16) + fixtures::Binary().name("Mesh").open().bytes().substr(16);
    badList += std::string("\x06\x00\xff\xff\xff\x0f", 6);
    std::string packed = fixtures::compress(good, 16);
    // Byte 30 is past the header, the declared size and the first block's own sizes, so the packed
    // data is damaged while the lengths still add up. The row expects only a byte position, not a
    // particular wording.
    packed[30] = char(packed[30] ^ 0x55);
    // Counts past the model limits in files that could hold them: the
    // padding is room the counts are checked against, never read.
    const std::string roomForPositions(3 * 4194305 + 16, ' '), roomForCorners(4194307 + 16, ' ');
    const Malformed cases[] = {
        {"vertex limit", kHeader + "Mesh {\n 4194305; " + roomForPositions, "t.x:3: the model has more than the limit of 4194304 vertices"},
        {"triangle limit", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 4194307; " + roomForCorners,
         "t.x:3: the model has more than the limit of 4194304 triangles"},
        {"empty", "", "t.x: empty file"},
        {"not .x", "hello world, not a model", "t.x: byte 0: not a .x file"},
        {"short header", "xof 0303", "t.x: byte 8: truncated header"},
        {"unknown format", "xof 0303abc 0032", "byte 8: unknown format"},
        {"truncated vertices", kHeader + "Mesh {\n 3;\n 0;0;0;,\n 1;0;", "t.x:5: unexpected end of file"},
        {"truncated before brace", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;", "t.x:2: unexpected end"},
        {"huge vertex count", kHeader + "Mesh {\n 4000000000; 0;0;0;;", "t.x:3: vertex count 4000000000 is more"},
        {"huge face count", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 99999; 3;0,1,2;; }", "t.x:3: face count"},
        {"vertex index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n\n 1; 3;0,1,7;; }", "t.x:4: vertex index 7 out of range"},
        {"two corners", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }", "face 0 has 2 corners"},
        {"normal index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }",
         "t.x:3: normal index 5 out of range"},
        {"normal faces", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }",
         "normal face count 2 differs"},
        {"texture coords", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }",
         "texture coordinate count 2 differs"},
        {"material index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 3;;\n"
                                     "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:3: material index 3 out of range: the list declares 1 materials and holds 1"},
        {"material index past those held", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                                     " MeshMaterialList { 0; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:3: material index 1 out of range: the list declares 0 materials and holds 1"},
        {"materials missing", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 3; 1; 0;;\n"
                                    "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "t.x:4: material list declares 3 materials but has 1"},
        {"unknown reference", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Nowhere } } }",
         "t.x:3: unknown material 'Nowhere'"},
        {"unterminated string", kHeader + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"abc; } }", "t.x:3: unterminated string"},
        {"deep and unclosed", deep, "t.x:2: unexpected end of file, expected '}'"},
        {"no mesh", kHeader + "Header { 1; 0; 1; }", "no mesh in the file"},
        {"no faces", kHeader + "Mesh { 0;; 0;; }", "the mesh has no faces"},
        {"stray brace", kHeader + "}", "t.x:2: unmatched '}'"},
        {"stray number", kHeader + "\n\n42", "t.x:4: expected an object"},
        {"binary truncated", bin.substr(0, 60), "t.x: byte 59: truncated token"},
        {"binary truncated list", bin.substr(0, 110), "t.x: byte 95: vertex count 5 is more than the file holds"},
        {"binary list too long", badList, "t.x: byte 34: list of 268435455 numbers is longer than the file"},
        {"binary bad token", bin.substr(0, 16) + std::string("\x63\x00", 2), "t.x: byte 16: expected an object"},
        {"spaced object name", kHeader + "\nMaterial Red Metal { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }",
         "t.x:3: name 'Red Metal' has a space; a name is one word"},
        {"spaced reference", kHeader + "Material Red { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                       "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Red  Metal 2 } } }",
         "t.x:4: name 'Red Metal 2' has a space; a name is one word"},
        {"compressed corrupt", packed, "t.x: byte "},
        {"compressed truncated", fixtures::compress(good, 16).substr(0, 40), "compressed block runs past"},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.label);
        // A substring is enough, so a row can leave out the position or the tail of a message. The
        // second parse runs only when the check fails, to print the message actually given.
        EXPECT_NE(parseError(c.file).find(c.message), std::string::npos) << parseError(c.file);
    }
}

TEST(XFileReader, EveryTruncationOfAGoodFileFailsCleanly)
{
    const std::string text = kQuadAndTriangle;
    const std::string bin = binaryQuad(true);
    const std::string packed = fixtures::compress(text, 40);
    for (const std::string* file : {&text, &bin, &packed}) {
        // The text ends in a newline after its last brace, and losing only that newline leaves a
        // good file, so its cuts stop short of the closing brace. The binary and compressed forms
        // need their last byte, so they are cut at lengths up to one less than their size.
        const size_t complete = file == &text ? text.rfind('}') + 1 : file->size();
        // Starts from zero bytes, the empty file.
        for (size_t n = 0; n < complete; ++n) {
            // A fresh scene and message for each length, so that text left by the previous cut
            // cannot satisfy the prefix check below.
            Scene s;
            std::string message;
            // Fatal, so a cut that is wrongly accepted stops the test at the first such length and
            // prints it.
            ASSERT_FALSE(xfile::parse(file->data(), n, "t.x", s, message)) << n;
            // rfind with position 0 looks for a match at the very start only, which makes this a
            // prefix test.
            ASSERT_EQ(message.rfind("t.x", 0), 0u) << message;
        }
    }
}

TEST(XFileReader, FilesThatAreNotRegularFailByNameWithoutBlocking)
{
    // A FIFO with no writer would block an ordinary open for ever.
    fixtures::ScratchDir dir;
    const std::string fifo = dir.path() + "/pipe.x";
    // Asserted because without the pipe the third case would turn into another missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, a directory, a pipe and a device. /dev/zero opens without trouble but never
    // comes to an end, so it has to be refused by its type and not by reading it.
    const struct {
        std::string path, message;
    } cases[] = {
        {"/nonexistent/ship.x", "/nonexistent/ship.x: cannot open: No such file or directory"},
        {dir.path(), dir.path() + ": is a directory"},
        {fifo, fifo + ": not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Scene s;
        std::string message;
        // Starts as None, so the File seen below must have been set by the call.
        xfile::Failure why = xfile::Failure::None;
        EXPECT_FALSE(xfile::parseFile(c.path.c_str(), s, message, &why));
        EXPECT_EQ(why, xfile::Failure::File);
        // Compared whole: the path as it was passed in, then the reason, with no line or byte
        // since nothing was parsed.
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace
