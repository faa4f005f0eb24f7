// The .x reader on text: a quad as a fan, separators as lenient as
// exporters write them, numbers in every form near and far from the end,
// and a file read through a window as the same bytes in memory.
#include "XFileChecks.h"
#include "file_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace xtest;
using xfile::Scene;

TEST(XFileReader, TextQuadIsAFanAndTrianglesAreSortedByMaterial)
{
    Scene s = parseOk(kQuadAndTriangle);
    ASSERT_EQ(s.positions.size(), 5u);
    ASSERT_EQ(s.triangleCount(), 3u);
    EXPECT_EQ(s.fvf(), DWORD(D3DFVF_XYZ));
    // Triangle (material 0) first, then the quad's fan (0,1,3), (0,3,2).
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{1, 4, 3, 0, 1, 3, 0, 3, 2}));
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0, 1, 1}));
    ASSERT_EQ(s.materials.size(), 2u);
    const D3DMATERIAL8& m = s.materials[0].material;
    EXPECT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Diffuse.a, 1.0f);
    EXPECT_EQ(m.Power, 8.0f);
    EXPECT_FLOAT_EQ(m.Specular.b, 0.3f);
    EXPECT_EQ(m.Specular.a, 1.0f);
    EXPECT_FLOAT_EQ(m.Emissive.g, 0.5f);
    EXPECT_EQ(m.Emissive.a, 1.0f);
    EXPECT_EQ(m.Ambient.r, 0.0f);
    EXPECT_EQ(m.Ambient.a, 1.0f);
    EXPECT_TRUE(s.materials[0].hasTexture);
    EXPECT_EQ(s.materials[0].texture, "red.png");
    EXPECT_FALSE(s.materials[1].hasTexture);
    EXPECT_EQ(s.materials[1].material.Diffuse.a, 0.5f);
}

TEST(XFileReader, LenientTextReadsTheSame)
{
    const Scene base = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }");
    const std::string variants[] = {
        // Declared templates, comments of both kinds, a name with dots and dashes.
        "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n FLOAT y;\n FLOAT z;\n}\n"
        "template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; array Vector "
        "vertices[nVertices]; [...] }\n"
        "# a comment\n// another { with a brace\nMesh ship.body-01 { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
        // Missing separators, and doubled ones.
        "Mesh { 3 0 0 0 1 0 0 0 1 0 1 3 0 1 2 }",
        "Mesh { 3;; 0;;0;;0;;,, 1;0;0;,, 0;1;0;;;; 1;; 3;;0,,1,,2;;;; ;; }",
        // Keywords in another case, a GUID after the brace, a CRLF file.
        "mesh {\r\n <3D82AB44-62DA-11CF-AB39-0020AF71E433>\r\n 3; 0.0e0;0;0;, 1E0;0;0;, 0;1.;0;;\r\n 1; 3;0,1,2;;\r\n}",
        // Objects it does not use, skipped whole.
        "Header { 1; 0; 1; }\nAnimationSet walk { Animation { { Frame1 } AnimationKey { 0; 1; 0; 4; 1.0,0,0,0;;; } } }\n"
        "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        "  XSkinMeshHeader { 1; 1; 1; }\n  SkinWeights { \"bone\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
        "  DeclData { 1; 2;0;3;0;; 3; 1,2,3; }\n  EffectInstance { \"fx.fx\"; EffectParamString { \"p\"; \"}\"; } }\n"
        "  SomethingNew { 1; { nested { deeper; } } \"str { }\"; }\n}",
        // A NaN as a C runtime prints it reads as 0.
        "Mesh { 3; 0;0;-1.#IND00;, 1;0;0;, 0;1;1.#QNAN0;; 1; 3;0,1,2;; }",
    };
    for (const std::string& v : variants) {
        SCOPED_TRACE(v);
        Scene s = parseOk(kHeader + v);
        ASSERT_EQ(s.positions.size(), base.positions.size());
        for (size_t i = 0; i < s.positions.size(); ++i)
            expectNear3(s.positions[i], base.positions[i].x, base.positions[i].y, base.positions[i].z);
        EXPECT_EQ(s.indices, base.indices);
        EXPECT_EQ(s.materials.size(), 1u);
    }
}

TEST(XFileReader, NumbersReadTheSameFarFromAndNearTheEnd)
{
    // Numbers with much of the file after them take a quicker path than the
    // last few; the first vertex's z reads the same bits as the last one's.
    const char* spellings[] = {
        "0.707107", "-0.980581", "0.000000", "-0.000000", "1", "-7", "1.", ".5", "-.5", "+3.25", "12345678.9",
        "0.12345678", "0.123456789012", "98765.4321", "123456789012345678", "1234567890123456789012",
        "0.000000000000000000001234", "3.1415926535897932384626", "1e3", "1.5E-2", "-2.5e+1", "1.#QNAN0",
        "-1.#IND00", "3.4e39", "00000000000000000000012.5", "0.100000001490116119384765625",
    };
    for (const char* v : spellings) {
        SCOPED_TRACE(v);
        const std::string n = v;
        Scene s = parseOk(kHeader + "Mesh { 3; " + n + ";" + n + ";" + n + ";,\n# " + std::string(80, '-') +
                          "\n1;0;0;, 0;1;" + n + ";;\n 1; 3;0,1,2;; }");
        uint32_t quick, general;
        std::memcpy(&quick, &s.positions[0].z, 4);
        std::memcpy(&general, &s.positions[2].z, 4);
        EXPECT_EQ(quick, general) << s.positions[0].z << " " << s.positions[2].z;
        EXPECT_EQ(s.positions[0].x, s.positions[0].z);
        const double expected = std::strtod(v, nullptr);
        if (std::isfinite(float(expected)) && std::strchr(v, '#') == nullptr)
            EXPECT_FLOAT_EQ(s.positions[0].z, float(expected));
        else
            EXPECT_EQ(s.positions[0].z, 0.0f);
    }
}

TEST(XFileReader, IntegersReadTheSameFarFromAndNearTheEnd)
{
    // The first face's last index takes the quicker path, the second's the general one.
    for (const char* v : {"2", "02", "0000002", "00000002", "000000000000000002", "2 "}) {
        SCOPED_TRACE(v);
        const std::string n = v;
        Scene s = parseOk(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1," + n + ";,\n# " +
                          std::string(80, '-') + "\n3;0,1," + n + ";; }");
        EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
    }
    // Out of range either way.
    for (const std::string& far : {std::string(";,\n# ") + std::string(80, '-') + "\n", std::string(";,")})
        EXPECT_NE(parseError(kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,4294967296" + far + "3;0,1,2;; }")
                      .find("integer out of range"),
                  std::string::npos);
}

// A text file read from disk through a window reads as the same bytes in
// memory do, wherever the window's edges fall: windows of every size up
// to past a quick number read put each edge inside and beside each token.
TEST(XFileReader, TextReadThroughAWindowReadsAsInMemory)
{
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"quad and triangle", kQuadAndTriangle},
        {"comments and templates",
         kHeader + "template Vector {\n <3D82AB5E-62DA-11cf-AB39-0020AF71E433>\n FLOAT x;\n}\n# a comment\n"
                   "// another { with a brace\n/ Mesh ship.body-01 { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
        {"numbers of every form",
         kHeader + "Mesh { 3; 0.707107;-0.980581;+3.25;, 12345678.9;.5;-.5;, 1234567890123456789012;1.5E-2;"
                   "-2.5e+1;;\n 1; 0000003;00000000,1,000000000000000002;; MeshNormals { 1; 1.#QNAN0;-1.#IND00;"
                   "3.4e39;; 1; 3;0,0,0;; } MeshTextureCoords { 3; 1e;2;, 1e+;0;, 0.100000001490116119384765625;1;; } }"},
        {"strings, GUIDs and references",
         kHeader + "Material Red { <3D82AB4D-62DA-11CF-AB39-0020AF71E433> 1;0;0;1;; 8; 0;0;0;; 0;0;0;;\n"
                   " TextureFilename { \"" + std::string(150, 'r') + ".png\"; } }\n"
                   "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; { Red } }\n"
                   " SomethingNew { \"str { }\"; <3D82AB4D-62DA-11CF-AB39-0020AF71E433> } }"},
        {"CRLF and doubled separators", kHeader + "mesh {\r\n 3;; 0;;0;;0;;,, 1;0;0;,, 0;1;0;;;;\r\n 1;; 3;;0,,1,,2;;;; ;; }"},
        {"name at the end", kHeader + mesh + "\nFrame"},
        {"comment at the end", kHeader + mesh + "\n# the end"},
        {"unterminated string", kHeader + "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"abc; } }"},
        {"unterminated GUID", kHeader + mesh + "\nThing { <3D82AB4D-62DA"},
        {"truncated number", kHeader + "Mesh {\n 3;\n 0;0;0;,\n 1;0;"},
        {"integer out of range", kHeader + "Mesh {\n\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,99999999999;; }"},
        {"vertex index", kHeader + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n\n 1; 3;0,1,7;; }"},
        {"spaced name", kHeader + "\nMaterial Red Metal { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }"},
    };
    fixtures::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("w.x", c.file);
        Scene inMemory;
        std::string memoryMessage;
        xfile::Failure memoryWhy;
        const bool ok = xfile::parse(c.file.data(), c.file.size(), path.c_str(), inMemory, memoryMessage, &memoryWhy);
        for (size_t window = 1; window <= 80; ++window) {
            SCOPED_TRACE(window);
            Scene s;
            std::string message;
            xfile::Failure why;
            ASSERT_EQ(xfile::parseFile(path.c_str(), s, message, &why, window), ok) << message;
            EXPECT_EQ(why, memoryWhy);
            if (ok)
                expectSameScene(s, inMemory);
            else
                EXPECT_EQ(message, memoryMessage);
        }
    }
}

// The same across the edge of the window a file is read through, with each
// kind of token made to start just before it, and tokens longer than it.
TEST(XFileReader, TokensAcrossTheReadWindowsEdgeReadAsInMemory)
{
    const size_t edge = xfile::kReadWindowBytes;
    const std::string tail = " 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    const std::string number = "0.123456789;0.5;-7;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }";
    struct Case {
        const char* label;
        std::string before, token;  // the token starts `back` bytes before the edge
        size_t back;
    };
    const Case cases[] = {
        {"number", "Mesh { 3;", number, 3},
        {"number, one byte in", "Mesh { 3;", number, 1},
        {"number right after", "Mesh { 3;", number, 0},
        {"count", "Mesh {", " 3;" + tail, 1},
        {"name", "", "Mesh { 3;" + tail, 2},
        {"comment longer than the window", "", "# " + std::string(edge + 100, '-') + "\nMesh { 3;" + tail, 5},
        {"string longer than the window",
         "Material M { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename {",
         " \"" + std::string(2 * edge, 'a') + "\"; } }\nMesh { 3;" + tail, 4},
        {"GUID", "Mesh {", " <3D82AB44-62DA-11CF-AB39-0020AF71E433> 3;" + tail, 10},
    };
    fixtures::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Padding lines so the token starts where it should, and the line counts too.
        std::string file = kHeader + c.before;
        const size_t start = 16 + edge - c.back;
        while (file.size() + 1 < start)
            file += file.size() % 64 == 0 ? '\n' : ' ';
        file += std::string(start - file.size(), ' ') + c.token;
        ASSERT_EQ(file.compare(start, c.token.size(), c.token), 0);
        const std::string path = dir.write("edge.x", file);
        Scene fromFile;
        std::string message;
        ASSERT_TRUE(xfile::parseFile(path.c_str(), fromFile, message)) << message;
        expectSameScene(fromFile, parseOk(file));
        // A fault just past the edge names the line it is on.
        const std::string bad = file.substr(0, file.rfind("1,2")) + "1,9;; }";
        const std::string badPath = dir.write("bad.x", bad);
        ASSERT_FALSE(xfile::parseFile(badPath.c_str(), fromFile, message));
        std::string inMemory;
        ASSERT_FALSE(xfile::parse(bad.data(), bad.size(), badPath.c_str(), fromFile, inMemory));
        EXPECT_EQ(message, inMemory);
    }
}

// A file that is shorter by the time it is read fails as a file that could
// not be read, wherever the window is; one that has grown reads as it was.
TEST(XFileReader, ATextFileThatChangesWhileReadFailsOrReadsAsItWas)
{
    std::string file = kHeader + "Mesh { 3;\n";
    while (file.size() < 3 * xfile::kReadWindowBytes)
        file += "# " + std::string(70, '-') + "\n";
    file += " 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    fixtures::ScratchDir dir;
    const std::string path = dir.write("change.x", file);
    const size_t shorter = xfile::kReadWindowBytes + 1000;
    for (size_t window : {size_t(100), xfile::kReadWindowBytes}) {
        SCOPED_TRACE(window);
        dir.write("change.x", file);
        compat::file::Reader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path.c_str(), error)) << error;
        std::filesystem::resize_file(path, shorter);
        Scene s;
        std::string message;
        xfile::Failure why;
        EXPECT_FALSE(xfile::parseOpen(reader, path.c_str(), s, message, &why, window));
        EXPECT_EQ(why, xfile::Failure::File);
        EXPECT_EQ(message, path + ": cannot read: file ended at byte " + std::to_string(shorter) + " of " +
                               std::to_string(file.size()));
        EXPECT_TRUE(s.positions.empty());

        dir.write("change.x", file);
        compat::file::Reader before;
        ASSERT_TRUE(before.open(path.c_str(), error)) << error;
        FILE* f = std::fopen(path.c_str(), "ab");
        std::fputs("} } } not a model", f);
        std::fclose(f);
        EXPECT_TRUE(xfile::parseOpen(before, path.c_str(), s, message, &why, window)) << message;
        expectSameScene(s, parseOk(file));
    }
}

}  // namespace
