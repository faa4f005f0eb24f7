// When the device may leave blending and the alpha test out: the stage,
// blend and alpha test states read with no display.
#include "opaque_source.h"

#include <gtest/gtest.h>

#include <vector>

using namespace d3d8gl;

namespace {

struct Stage {
    DWORD colourOp, colour1, colour2, alphaOp, alpha1, alpha2;
};

// Sprites and text: texel times diffuse, colour and alpha.
constexpr Stage kModulate = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                             D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};

std::vector<DWORD> stageStates(const Stage& s)
{
    std::vector<DWORD> ts(40, 0);
    ts[D3DTSS_COLOROP] = s.colourOp;
    ts[D3DTSS_COLORARG1] = s.colour1;
    ts[D3DTSS_COLORARG2] = s.colour2;
    ts[D3DTSS_ALPHAOP] = s.alphaOp;
    ts[D3DTSS_ALPHAARG1] = s.alpha1;
    ts[D3DTSS_ALPHAARG2] = s.alpha2;
    return ts;
}

}  // namespace

TEST(OpaqueSource, VertexColoursAreReadAtTheirStride)
{
    const DWORD opaqueWhite[] = {0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    const VertexColours white = vertexColours(reinterpret_cast<const BYTE*>(opaqueWhite), 8, 2);
    EXPECT_TRUE(white.opaque);
    EXPECT_TRUE(white.white);
    const DWORD mixed[] = {0xFFFFFFFF, 0xFF808080, 0x80FFFFFF};
    const VertexColours grey = vertexColours(reinterpret_cast<const BYTE*>(mixed), 4, 2);
    EXPECT_TRUE(grey.opaque);
    EXPECT_FALSE(grey.white);
    EXPECT_FALSE(vertexColours(reinterpret_cast<const BYTE*>(mixed), 4, 3).opaque);
}

TEST(OpaqueSource, StagesSayWhetherFragmentsAreOpaqueAndTheTexelItself)
{
    struct Case {
        const char* what;
        Stage stage;
        bool textured, textureOpaque;
        VertexColours diffuse;
        bool specular;
        bool opaque, texelColour;
    };
    const VertexColours white{true, true}, grey{true, false}, clear{false, false};
    const Stage selectTexel = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                               D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    const Stage alphaOff = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, 0, 0};
    const Stage complemented = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                                D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE};
    const Stage added = {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE};
    const Case cases[] = {
        {"opaque picture, white", kModulate, true, true, white, false, true, true},
        {"opaque picture, grey: opaque, colour modulated", kModulate, true, true, grey, false, true, false},
        {"keyed picture", kModulate, true, false, white, false, false, false},
        {"opaque picture, diffuse alpha below 1", kModulate, true, true, clear, false, false, false},
        {"texel selected", selectTexel, true, true, clear, false, true, true},
        {"alpha off passes the diffuse's", alphaOff, true, false, white, false, true, false},
        {"a complemented alpha is not known", complemented, true, true, white, false, false, false},
        {"an op that is not looked at", added, true, true, white, false, false, false},
        {"no texture: the diffuse passes", kModulate, false, false, grey, false, true, false},
        {"specular added: opaque, but not the texel", kModulate, true, true, white, true, true, false},
    };
    const std::vector<DWORD> off = stageStates({D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<DWORD> ts = stageStates(c.stage);
        SourceInputs in;
        in.stage0 = ts.data();
        in.stage1 = off.data();
        in.textured0 = c.textured;
        in.textureOpaque = c.textureOpaque;
        in.diffuse = c.diffuse;
        in.specular = c.specular;
        const SourceFacts facts = sourceFacts(in);
        EXPECT_EQ(facts.opaque, c.opaque);
        EXPECT_EQ(facts.texelColour, c.texelColour);
    }

    // A second stage that samples its texture can change anything.
    const std::vector<DWORD> ts = stageStates(kModulate);
    const std::vector<DWORD> second = stageStates(kModulate);
    SourceInputs in;
    in.stage0 = ts.data();
    in.stage1 = second.data();
    in.textured0 = in.textured1 = true;
    in.textureOpaque = true;
    in.diffuse = white;
    EXPECT_FALSE(sourceFacts(in).opaque);
    in.textured1 = false;  // an unbound one passes the colour on
    EXPECT_TRUE(sourceFacts(in).texelColour);
}

TEST(OpaqueSource, BlendsAndAlphaTestsThatAnOpaqueSourcePassesUnchanged)
{
    struct Case {
        DWORD enable, source, destination, op;
        bool writesSource;
    };
    const Case blends[] = {
        {FALSE, D3DBLEND_ONE, D3DBLEND_ONE, 1, true},
        {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, true},
        {TRUE, D3DBLEND_ONE, D3DBLEND_ZERO, 1, true},
        {TRUE, D3DBLEND_ONE, D3DBLEND_ONE, 1, false},
        {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 2, false},  // subtract
        {TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 1, false},
    };
    std::vector<DWORD> rs(256, 0);
    for (const Case& c : blends) {
        rs[D3DRS_ALPHABLENDENABLE] = c.enable;
        rs[D3DRS_SRCBLEND] = c.source;
        rs[D3DRS_DESTBLEND] = c.destination;
        rs[D3DRS_BLENDOP] = c.op;
        EXPECT_EQ(blendWritesOpaqueSource(rs.data()), c.writesSource) << c.source << " " << c.destination;
    }

    struct AlphaTest {
        DWORD enable, function, reference;
        bool keeps;
    };
    const AlphaTest tests[] = {
        {FALSE, D3DCMP_NEVER, 0, true},         {TRUE, D3DCMP_GREATER, 0, true},
        {TRUE, D3DCMP_GREATER, 0xFF, false},    {TRUE, D3DCMP_GREATEREQUAL, 0xFF, true},
        {TRUE, D3DCMP_LESS, 0x80, false},       {TRUE, D3DCMP_EQUAL, 0xFF, true},
        {TRUE, D3DCMP_NOTEQUAL, 0xFF, false},   {TRUE, D3DCMP_ALWAYS, 0x80, true},
    };
    for (const AlphaTest& t : tests) {
        rs[D3DRS_ALPHATESTENABLE] = t.enable;
        rs[D3DRS_ALPHAFUNC] = t.function;
        rs[D3DRS_ALPHAREF] = t.reference;
        EXPECT_EQ(alphaTestKeepsOpaque(rs.data()), t.keeps) << t.function << " " << t.reference;
    }
}
