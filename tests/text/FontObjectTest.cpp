// The font object on a software device: face matching, cell height, what
// DrawText returns and draws, the states it sets and puts back, the shared
// atlas, and the lifetimes of fonts, cache entries and the device.
#include "AllocationLimit.h"
#include "FakeDevice.h"
#include "InkBox.h"
#include "font_cache_probe.h"

#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using compat_font::cacheStats;
using compat_font::atlasOf;
using compat_font::entryOf;

namespace {

LOGFONTA description(LONG height, LONG weight = FW_NORMAL, BYTE italic = 0, const char* face = "Times New Roman")
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

class FontOnFakeDevice : public ::testing::Test {
protected:
    fake::Counters counters;
    fake::Device* device = new fake::Device(counters);

    ID3DXFont* makeFont(const LOGFONTA& lf)
    {
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFontIndirect(device, &lf, &font), D3D_OK);
        return font;
    }

    ink::Box inked() const { return ink::inkedBox(device->pixels, device->width, device->height, 0xFF000000u); }

    void TearDown() override
    {
        if (device)
            device->Release();
        compat_font::dropIdleEntries();
        EXPECT_TRUE(counters.deviceDestroyed);
        EXPECT_EQ(counters.liveTextures, 0);
    }
};

TEST_F(FontOnFakeDevice, FaceNameWeightAndItalicGoThroughTheMatch)
{
    struct Case {
        LONG weight;
        BYTE italic;
        const char* style;
    };
    const Case cases[] = {
        {FW_NORMAL, 0, "Regular"}, {FW_DONTCARE, 0, "Regular"},   {FW_BOLD, 0, "Bold"},
        {FW_NORMAL, 1, "Italic"},  {FW_BOLD, 1, "Bold Italic"},
    };
    for (const Case& c : cases) {
        ID3DXFont* font = makeFont(description(28, c.weight, c.italic));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(entryOf(font)->familyName, "Liberation Serif");
        EXPECT_EQ(entryOf(font)->styleName, c.style) << c.weight << " " << int(c.italic);
        font->Release();
    }
}

TEST_F(FontOnFakeDevice, PositiveHeightIsTheCellNegativeTheEm)
{
    ID3DXFont* cell = makeFont(description(28));
    ID3DXFont* em = makeFont(description(-25));
    ID3DXFont* byDefault = makeFont(description(0));
    EXPECT_EQ(entryOf(cell)->metrics.ppem, 25);
    EXPECT_EQ(entryOf(cell)->metrics.cellHeight, 28);
    EXPECT_EQ(entryOf(em)->metrics.ppem, 25);
    EXPECT_EQ(entryOf(byDefault)->metrics.ppem, 16);

    // A line of the cell font is 28 pixels: DrawText's result and the
    // rectangle DT_CALCRECT gives.
    RECT r{10, 40, 0, 0};
    EXPECT_EQ(cell->DrawTextA("Hg", -1, &r, DT_CALCRECT, 0xFFFFFFFF), 28);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.bottom, 68);
    EXPECT_EQ(r.left, 10);
    EXPECT_GT(r.right, 10);
    EXPECT_EQ(device->draws.size(), 0u); // measuring draws nothing

    // Ink of the tallest and deepest letters stays within the 28-pixel cell.
    RECT at{0, 100, 0, 0};
    cell->DrawTextA("\xC9gjpqy", -1, &at, DT_LEFT, 0xFFFFFFFF);
    const ink::Box box = inked();
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.top, 100);
    EXPECT_LE(box.bottom, 100 + 28);
    EXPECT_GE(box.bottom, 100 + 28 - 3); // the descenders reach near the bottom

    cell->Release();
    em->Release();
    byDefault->Release();
}

TEST_F(FontOnFakeDevice, HugeSizesLayOutButDrawOnlyWhatFitsTheAtlas)
{
    ID3DXFont* huge = makeFont(description(-3000));
    ASSERT_NE(huge, nullptr);
    RECT r{0, 0, 0, 0};
    EXPECT_GT(huge->DrawTextA("Hi", -1, &r, DT_LEFT, 0xFFFFFFFF), 3000);
    RECT measured{0, 0, 0, 0};
    huge->DrawTextA("Hi", -1, &measured, DT_CALCRECT, 0);
    EXPECT_GT(measured.right, 1000); // advances kept
    huge->Release();
}

TEST_F(FontOnFakeDevice, MemoryThatRunsOutFailsTheCallNotTheProcess)
{
    // A description not made before: its glyph coverage cannot be had.
    const LOGFONTA lf = description(37);
    ID3DXFont* font = nullptr;
    HRESULT hr;
    {
        allocation::Limit limit(4096);
        hr = D3DXCreateFontIndirect(device, &lf, &font);
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(font, nullptr);

    font = makeFont(lf);
    ASSERT_NE(font, nullptr) << "made whole once there is memory";
    INT height;
    {
        allocation::Limit limit(1);
        height = font->DrawTextA("\xe9t\xe9", -1, nullptr, DT_LEFT, 0xFFFFFFFF);
    }
    EXPECT_EQ(height, 0) << "nothing drawn";
    RECT r{0, 0, 0, 0};
    EXPECT_GT(font->DrawTextA("Hi", -1, &r, DT_LEFT, 0xFFFFFFFF), 0);
    font->Release();
}

TEST_F(FontOnFakeDevice, WidthsAreDesignAdvancesRoundedPerGlyph)
{
    // The status texts at 25 ppem: each glyph's design width (shared with the
    // face the game names) rounded to whole pixels, no kerning, whatever
    // hinting the environment asks FreeType for.
    compat_font::dropIdleEntries(); // so FreeType starts again and reads the variable
    ::setenv("FREETYPE_PROPERTIES", "truetype:interpreter-version=35", 1);
    ID3DXFont* font = makeFont(description(28));
    ::unsetenv("FREETYPE_PROPERTIES");
    struct Case {
        const char* text;
        LONG width;
    };
    const Case cases[] = {
        {"Health: 100", 119},
        {"Score: 1234", 122},
        {"FPS: 60.000000", 165}, // digits 1024 units: 12.5 rounds to 13
        {"Continue = Enter~~~Exit = Esc", 320},
        {"Press Enter", 113},
        {"AV", 36}, // a kerned pair in the face, not kerned here
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 0, 0};
        font->DrawTextA(c.text, -1, &r, DT_CALCRECT, 0);
        EXPECT_EQ(r.right - r.left, c.width) << c.text;
    }
    font->Release();
}

TEST_F(FontOnFakeDevice, DrawTextReturnsTheHeightOfTheLinesDrawn)
{
    ID3DXFont* font = makeFont(description(28));
    RECT r{0, 0, 0, 0};
    EXPECT_EQ(font->DrawTextA("one\ntwo\nthree", -1, &r, DT_LEFT, 0xFFFFFFFF), 84);
    EXPECT_EQ(font->DrawTextA("one\ntwo", -1, &r, DT_SINGLELINE, 0xFFFFFFFF), 28);
    EXPECT_EQ(font->DrawTextA("", -1, &r, DT_LEFT, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA(nullptr, -1, &r, DT_LEFT, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA("abc", -2, &r, DT_LEFT, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->DrawTextA("abc", 1, nullptr, DT_LEFT, 0xFFFFFFFF), 28);

    // A count shorter than the string measures only that many bytes.
    RECT whole{0, 0, 0, 0}, part{0, 0, 0, 0};
    font->DrawTextA("WWWW", -1, &whole, DT_CALCRECT, 0);
    font->DrawTextA("WWWW", 2, &part, DT_CALCRECT, 0);
    EXPECT_EQ(whole.right, 2 * part.right);
    font->Release();
}

TEST_F(FontOnFakeDevice, DrawsInTheColourAndNoBrighter)
{
    ID3DXFont* font = makeFont(description(28));
    const D3DCOLOR blue = 0xFF3232FF;
    RECT r{100, 100, 0, 0};
    font->DrawTextA("Il", -1, &r, DT_LEFT, blue);
    bool fullColour = false;
    for (DWORD p : device->pixels) {
        const DWORD rgb = p & 0xFFFFFF;
        fullColour |= rgb == (blue & 0xFFFFFF);
        EXPECT_LE((rgb >> 16) & 0xFF, 0x32u);
        EXPECT_LE((rgb >> 8) & 0xFF, 0x32u);
    }
    EXPECT_TRUE(fullColour) << "stems of I and l are fully covered";
    font->Release();
}

TEST_F(FontOnFakeDevice, GlyphCornersSitOnPixelEdgesAndTexelEdges)
{
    // Pixel centres are on whole screen coordinates, so a quad that puts
    // one texel on each pixel has its corners half a pixel before them, on
    // the texels' edges; corners on whole coordinates would sample every
    // texel on its edge, where devices differ.
    struct V {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    };
    const auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
    for (const RECT at : {RECT{100, 100, 0, 0}, RECT{-7, 33, 0, 0}}) {
        ID3DXFont* font = makeFont(description(28));
        font->DrawTextA("Wg, Ij", -1, const_cast<RECT*>(&at), DT_LEFT, 0xFFFFFFFF);
        ASSERT_FALSE(device->draws.empty());
        const fake::DrawCall& draw = device->lastDraw();
        const auto* v = reinterpret_cast<const V*>(draw.vertices.data());
        const size_t count = draw.vertices.size() / sizeof(V);
        ASSERT_GT(count, 0u);
        const float width = float(entryOf(font)->atlasWidth), height = float(entryOf(font)->atlasHeight);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(whole(v[i].x + 0.5f)) << i << ": x " << v[i].x;
            EXPECT_TRUE(whole(v[i].y + 0.5f)) << i << ": y " << v[i].y;
            EXPECT_TRUE(whole(v[i].u * width)) << i << ": u " << v[i].u;
            EXPECT_TRUE(whole(v[i].v * height)) << i << ": v " << v[i].v;
        }
        font->Release();
    }
}

TEST_F(FontOnFakeDevice, UnderlineAndStrikeoutRunTheWholeLine)
{
    // A row inked from the first to the last pixel of the advance, spaces
    // included, lies in [from, to) rows relative to the baseline.
    auto fullRowBetween = [&](int left, int width, int baseline, int from, int to) {
        for (int y = baseline + from; y < baseline + to; ++y) {
            bool full = true;
            for (int x = left; x < left + width && full; ++x)
                full = (device->pixel(x, y) & 0xFFFFFF) != 0;
            if (full)
                return true;
        }
        return false;
    };
    struct Case {
        BYTE underline, strikeOut;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        LOGFONTA lf = description(28);
        lf.lfUnderline = c.underline;
        lf.lfStrikeOut = c.strikeOut;
        ID3DXFont* font = makeFont(lf);
        device->clear(0xFF000000);
        RECT size{0, 0, 0, 0};
        font->DrawTextA("a  b", -1, &size, DT_CALCRECT, 0);
        RECT at{100, 100, 0, 0};
        font->DrawTextA("a  b", -1, &at, DT_LEFT, 0xFFFFFFFF);
        const int baseline = 100 + entryOf(font)->metrics.ascent;
        EXPECT_EQ(fullRowBetween(100, int(size.right), baseline, 0, 5), bool(c.underline));
        EXPECT_EQ(fullRowBetween(100, int(size.right), baseline, -12, -3), bool(c.strikeOut));
        font->Release();
    }
}

TEST_F(FontOnFakeDevice, ClipsToANonEmptyRectangleUnlessNoClip)
{
    ID3DXFont* font = makeFont(description(28));
    RECT box{50, 50, 80, 60};
    font->DrawTextA("WWWWWW", -1, &box, DT_LEFT, 0xFFFFFFFF);
    ink::Box clipped = inked();
    ASSERT_FALSE(clipped.empty());
    EXPECT_GE(clipped.left, 50);
    EXPECT_LE(clipped.right, 79);
    EXPECT_GE(clipped.top, 50);
    EXPECT_LE(clipped.bottom, 59);

    device->clear(0xFF000000);
    font->DrawTextA("WWWWWW", -1, &box, DT_LEFT | DT_NOCLIP, 0xFFFFFFFF);
    const ink::Box free = inked();
    EXPECT_GT(free.right, 120);
    EXPECT_GT(free.bottom, 60);
    font->Release();
}

TEST_F(FontOnFakeDevice, SetsItsStatesForTheDrawAndPutsBackEveryOne)
{
    // A scene's state as the game leaves it before text: depth on, lit,
    // no blending, linear filtering, a mesh texture and format bound.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    IDirect3DTexture8* meshTexture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &meshTexture);
    device->SetTexture(0, meshTexture);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    const auto renderBefore = fake::setStates(device->renderStates);
    const auto stageBefore = fake::setStates(device->stageStates);
    const ULONG textureRefs = (meshTexture->AddRef(), meshTexture->Release());

    ID3DXFont* font = makeFont(description(28));
    auto expectFontStatesAtDraw = [&] {
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_LIGHTING], DWORD(FALSE));
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(device->lastDraw().renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_INVSRCALPHA));
        auto stage = [&](DWORD n, D3DTEXTURESTAGESTATETYPE type) {
            return device->lastDraw().stageStates[{n, DWORD(type)}];
        };
        EXPECT_EQ(stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(stage(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(stage(0, D3DTSS_MINFILTER), DWORD(D3DTEXF_POINT));
        EXPECT_EQ(stage(0, D3DTSS_MAGFILTER), DWORD(D3DTEXF_POINT));
        EXPECT_EQ(stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
        EXPECT_EQ(device->lastDraw().vertexShader, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
        EXPECT_EQ(device->lastDraw().texture, atlasOf(font)->texture.get());
    };
    auto expectSceneStates = [&] {
        EXPECT_EQ(fake::setStates(device->renderStates), renderBefore);
        EXPECT_EQ(fake::setStates(device->stageStates), stageBefore);
        EXPECT_EQ(device->boundTexture, meshTexture);
        EXPECT_EQ(device->vertexShader, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
        EXPECT_EQ((meshTexture->AddRef(), meshTexture->Release()), textureRefs);
    };

    RECT r{100, 100, 0, 0};
    // On its own, DrawText brackets itself.
    font->DrawTextA("Alone", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(device->draws.size(), 1u);
    expectFontStatesAtDraw();
    expectSceneStates();

    // Within Begin / End the states hold until End.
    EXPECT_EQ(font->Begin(), D3D_OK);
    font->DrawTextA("One", -1, &r, DT_LEFT, 0xFFFFFFFF);
    font->DrawTextA("Two", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(device->draws.size(), 3u);
    expectFontStatesAtDraw();
    EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));
    EXPECT_EQ(font->End(), D3D_OK);
    expectSceneStates();
    EXPECT_EQ(font->End(), D3DERR_INVALIDCALL);

    // A font released inside its bracket still puts the scene back.
    font->Begin();
    font->DrawTextA("Gone", -1, &r, DT_LEFT, 0xFFFFFFFF);
    font->Release();
    expectSceneStates();

    device->SetTexture(0, nullptr);
    meshTexture->Release();
}

TEST_F(FontOnFakeDevice, AtlasMadeAgainInsideABatchIsBoundAgain)
{
    // With weak bindings the new atlas may take the old one's address: the
    // font binds again because it made a new texture, not because the
    // pointer differs.
    device->weakBindings = true;
    ID3DXFont* font = makeFont(description(44)); // the top half of the code page overflows its atlas
    std::string upper;
    for (int c = 0xC0; c <= 0xFF; ++c)
        upper += char(c);
    RECT r{0, 0, 0, 0};
    const uint64_t created = cacheStats().textureCreations;
    font->Begin();
    font->DrawTextA("ASCII", -1, &r, DT_LEFT, 0xFFFFFFFF);
    IDirect3DTexture8* first = atlasOf(font)->texture.get();
    font->DrawTextA(upper.c_str(), -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(cacheStats().textureCreations, created + 2);
    EXPECT_EQ(atlasOf(font)->texture.get(), first) << "the fake hands the new atlas the old one's memory";
    ASSERT_NE(device->lastDraw().texture, nullptr);
    EXPECT_EQ(device->lastDraw().texture, atlasOf(font)->texture.get());
    font->End();
    font->Release();
}

TEST_F(FontOnFakeDevice, AtlasIsBoundOnceABracket)
{
    ID3DXFont* font = makeFont(description(28));
    RECT r{0, 0, 0, 0};
    font->DrawTextA("warm", -1, &r, DT_LEFT, 0xFFFFFFFF); // the atlas exists from here on
    IDirect3DBaseTexture8* atlas = atlasOf(font)->texture.get();
    ASSERT_NE(atlas, nullptr);
    device->bindings.clear();
    font->Begin();
    for (const char* text : {"Score: 3", "Health: 100", "FPS: 60"})
        font->DrawTextA(text, -1, &r, DT_LEFT, 0xFFFFFFFF);
    font->End();
    EXPECT_EQ(device->bindings[atlas], 1) << "bound at the first draw of the bracket only";
    EXPECT_EQ(device->draws.back().texture, atlas);
    // Each self-bracketed draw binds it for itself.
    device->bindings.clear();
    font->DrawTextA("one", -1, &r, DT_LEFT, 0xFFFFFFFF);
    font->DrawTextA("two", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(device->bindings[atlas], 2);
    font->Release();
}

TEST_F(FontOnFakeDevice, FontsOfOneDescriptionShareOneAtlas)
{
    const uint64_t created = cacheStats().textureCreations;
    ID3DXFont* first = makeFont(description(28));
    ID3DXFont* second = makeFont(description(28));
    ID3DXFont* bold = makeFont(description(28, FW_BOLD));
    EXPECT_EQ(entryOf(first), entryOf(second));
    EXPECT_NE(entryOf(first), entryOf(bold));

    RECT r{0, 0, 0, 0};
    first->DrawTextA("Score: 3", -1, &r, DT_LEFT, 0xFFFFFFFF);
    IDirect3DBaseTexture8* firstAtlas = device->lastDraw().texture;
    second->DrawTextA("Score: 3", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(device->lastDraw().texture, firstAtlas);
    bold->DrawTextA("Score: 3", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_NE(device->lastDraw().texture, firstAtlas);
    EXPECT_EQ(cacheStats().textureCreations, created + 2);

    // Same description, other device: the same glyphs, its own atlas.
    fake::Counters otherCounters;
    auto* other = new fake::Device(otherCounters);
    ID3DXFont* elsewhere = nullptr;
    const LOGFONTA lf = description(28);
    ASSERT_EQ(D3DXCreateFontIndirect(other, &lf, &elsewhere), D3D_OK);
    EXPECT_EQ(entryOf(elsewhere), entryOf(first));
    EXPECT_NE(atlasOf(elsewhere), atlasOf(first));
    other->Release();
    elsewhere->Release();
    EXPECT_TRUE(otherCounters.deviceDestroyed);

    first->Release();
    second->Release();
    bold->Release();
}

TEST_F(FontOnFakeDevice, AFontMadeEveryFrameRedoesNoWork)
{
    // The game-over overlay: create, draw two strings, release, each frame,
    // while the status label's font of the same description lives on.
    const LOGFONTA lf = description(28);
    auto frame = [&](int countdown) {
        ID3DXFont* font = makeFont(lf);
        char text[16];
        std::snprintf(text, sizeof text, "%d", countdown);
        RECT r{615, 300, 0, 0};
        font->Begin();
        font->DrawTextA("Continue = Enter~~~Exit = Esc", -1, &r, DT_CENTER, 0xFFFF1414);
        font->End();
        r = RECT{640, 320, 0, 0};
        font->Begin();
        font->DrawTextA(text, -1, &r, DT_CENTER, 0xFFFF1414);
        font->End();
        font->Release();
    };
    ID3DXFont* label = makeFont(lf);
    frame(599);
    const compat_font::CacheStats warm = cacheStats();
    for (int n = 598; n > 400; --n)
        frame(n);
    compat_font::CacheStats after = cacheStats();
    EXPECT_EQ(after.faceLookups, warm.faceLookups);
    EXPECT_EQ(after.rasterisedGlyphs, warm.rasterisedGlyphs);
    EXPECT_EQ(after.textureCreations, warm.textureCreations);
    EXPECT_EQ(after.textureUploads, warm.textureUploads);
    EXPECT_EQ(after.entries, warm.entries);

    // With no font of the description left between frames, the idle entry
    // keeps the face and glyphs; only the device's texture is made again.
    label->Release();
    const compat_font::CacheStats idle = cacheStats();
    EXPECT_EQ(idle.atlases, 0u) << "an idle entry holds no texture";
    for (int n = 400; n > 390; --n)
        frame(n);
    after = cacheStats();
    EXPECT_EQ(after.faceLookups, idle.faceLookups);
    EXPECT_EQ(after.rasterisedGlyphs, idle.rasterisedGlyphs);
    EXPECT_EQ(after.textureCreations, idle.textureCreations + 10);
    EXPECT_EQ(after.entries, idle.entries);

    // A byte outside ASCII is rasterised once, on first use.
    ID3DXFont* font = makeFont(lf);
    RECT r{0, 0, 0, 0};
    font->DrawTextA("\xE9t\xE9", -1, &r, DT_LEFT, 0xFFFFFFFF);
    font->DrawTextA("\xE9", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(cacheStats().rasterisedGlyphs, idle.rasterisedGlyphs + 1);
    font->Release();
}

TEST_F(FontOnFakeDevice, DeviceReleasedBeforeItsFontEndsWithTheFont)
{
    // The game's shutdown order: the device first, the label's font later.
    ID3DXFont* font = makeFont(description(28));
    RECT r{0, 0, 0, 0};
    font->DrawTextA("x", -1, &r, DT_LEFT, 0xFFFFFFFF);
    device->Release();
    device = nullptr;
    EXPECT_FALSE(counters.deviceDestroyed);
    EXPECT_EQ(font->Release(), 0u);
    EXPECT_TRUE(counters.deviceDestroyed);
    EXPECT_EQ(counters.liveTextures, 0);
}

TEST_F(FontOnFakeDevice, DeviceWhoseTexturesHoldNoReferenceEndsWithTheFontToo)
{
    fake::Counters own;
    auto* plain = new fake::Device(own, 64, 64, /*texturesHoldDevice=*/false);
    const LOGFONTA lf = description(28);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(plain, &lf, &font), D3D_OK);
    RECT r{0, 0, 0, 0};
    font->DrawTextA("x", -1, &r, DT_LEFT, 0xFFFFFFFF);
    plain->Release();
    EXPECT_FALSE(own.deviceDestroyed);
    font->Release();
    EXPECT_TRUE(own.deviceDestroyed);
    EXPECT_EQ(own.liveTextures, 0);
}

TEST_F(FontOnFakeDevice, DeviceReleasedAfterItsFontIsFreedAtOnce)
{
    fake::Counters own;
    auto* shortLived = new fake::Device(own);
    const LOGFONTA lf = description(28);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(shortLived, &lf, &font), D3D_OK);
    RECT r{0, 0, 0, 0};
    font->DrawTextA("x", -1, &r, DT_LEFT, 0xFFFFFFFF);
    EXPECT_EQ(font->Release(), 0u);
    EXPECT_EQ(own.liveTextures, 0) << "the atlas went with the last font";
    EXPECT_EQ(shortLived->Release(), 0u) << "the cache holds no reference";
    EXPECT_TRUE(own.deviceDestroyed);
    EXPECT_EQ(cacheStats().entries, 1u) << "the entry stays idle, device-free";
}

// A device that counts references of its own besides the application's (a
// swap chain's, say), so its AddRef and Release report more than anyone
// handed out: the font's lifetimes must not depend on the value.
class MuteCountDevice final : public fake::DeviceBase {
public:
    explicit MuteCountDevice(fake::Counters& counters) : counters_(counters) {}
    ULONG AddRef() override { return ++refs + kOwn; }
    ULONG Release() override
    {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left + kOwn;
    }
    static constexpr ULONG kOwn = 5;
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        fake::Texture::Options options;
        options.holdDevice = true;
        *texture = new fake::Texture(this, &counters_.liveTextures, w, h, levels, usage, format, pool, options);
        return D3D_OK;
    }

private:
    ~MuteCountDevice() override
    {
        if (boundTexture && !weakBindings)
            boundTexture->Release();
        counters_.deviceDestroyed = true;
    }
    fake::Counters& counters_;
};

TEST_F(FontOnFakeDevice, LifetimesHoldWhateverCountTheDeviceReports)
{
    const LOGFONTA lf = description(28);
    for (bool deviceFirst : {false, true}) {
        SCOPED_TRACE(deviceFirst ? "device released first" : "font released first");
        fake::Counters own;
        auto* mute = new MuteCountDevice(own);
        ID3DXFont* font = nullptr;
        ASSERT_EQ(D3DXCreateFontIndirect(mute, &lf, &font), D3D_OK);
        RECT r{0, 0, 0, 0};
        font->DrawTextA("x", -1, &r, DT_LEFT, 0xFFFFFFFF);
        if (deviceFirst) {
            mute->Release();
            EXPECT_FALSE(own.deviceDestroyed) << "the font holds it";
            font->Release();
        } else {
            font->Release();
            EXPECT_FALSE(own.deviceDestroyed);
            mute->Release();
        }
        EXPECT_TRUE(own.deviceDestroyed);
        EXPECT_EQ(own.liveTextures, 0);
    }
}

TEST_F(FontOnFakeDevice, ReferenceCountsAndAccessors)
{
    const LOGFONTA lf = description(28, FW_BOLD, 1);
    ID3DXFont* font = makeFont(lf);
    EXPECT_EQ(font->AddRef(), 2u);
    EXPECT_EQ(font->Release(), 1u);

    const ULONG deviceRefs = (device->AddRef(), device->Release());
    IDirect3DDevice8* got = nullptr;
    ASSERT_EQ(font->GetDevice(&got), D3D_OK);
    EXPECT_EQ(got, device);
    EXPECT_EQ((device->AddRef(), device->Release()), deviceRefs + 1);
    got->Release();

    LOGFONTA back{};
    ASSERT_EQ(font->GetLogFont(&back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
    EXPECT_EQ(font->OnLostDevice(), D3D_OK);
    EXPECT_EQ(font->OnResetDevice(), D3D_OK);
    EXPECT_EQ(font->Release(), 0u);

    ID3DXFont* none = reinterpret_cast<ID3DXFont*>(1);
    EXPECT_EQ(D3DXCreateFontIndirect(nullptr, &lf, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(D3DXCreateFontIndirect(device, nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateFontIndirect(device, &lf, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(FontOnFakeDevice, IdleEntriesAreBounded)
{
    for (LONG h = 10; h < 30; ++h) {
        ID3DXFont* font = makeFont(description(h));
        font->Release();
    }
    EXPECT_LE(cacheStats().entries, 8u);
    // The most recent description is still there: no new face load for it.
    const uint64_t lookups = cacheStats().faceLookups;
    makeFont(description(29))->Release();
    EXPECT_EQ(cacheStats().faceLookups, lookups);
}

} // namespace
