// The font and the game's text label on the real device (Xvfb and Mesa):
// where the status texts land, their colour and cell, the shared atlas, and
// that fonts, device and window can go in either order.
#include "InkBox.h"
#include "DisplayTest.h"
#include "font_cache_probe.h"
#include "game/Globals.h"
#include "graphics/TextLabel.h"

#include <compat_test_hooks.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class FontOnDevice : public DisplayTest {
protected:
    void SetUp() override
    {
        // The game's window, so the client area is the game's too.
        ASSERT_NO_FATAL_FAILURE(openDisplay("font test"));
    }

    void TearDown() override
    {
        // Fonts are gone by now, and with them every hold on the device.
        EXPECT_EQ(compat_font::cacheStats().atlases, 0u);
        compat_font::dropIdleEntries();
        closeDisplay();
    }

    struct Frame {
        std::vector<DWORD> pixels;
        UINT width = 0, height = 0;
        ink::Box ink(int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const
        {
            return ink::inkedBox(pixels, width, height, 0xFF000000u, x0, y0, x1, y1);
        }
        DWORD at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    };

    template <typename Draw> Frame render(Draw draw)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        draw();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        Frame f;
        EXPECT_EQ(compatReadLastFrame(device, f.pixels, f.width, f.height), D3D_OK);
        return f;
    }

    static LONG widthOf(ID3DXFont* font, const char* text)
    {
        RECT r{0, 0, 0, 0};
        font->DrawTextA(text, -1, &r, DT_CALCRECT, 0);
        return r.right - r.left;
    }
};

TEST_F(FontOnDevice, StatusTextsLandWhereTheGameExpects)
{
    TextLabel label;
    ASSERT_EQ(label.create(device), D3D_OK);
    struct Case {
        const char* text;
        float x, y;
        D3DCOLOR colour;
    };
    // The health line near the right edge (x = 1360 is column 680), the
    // game-over prompt with its half-pixel remainder, the countdown.
    const Case cases[] = {
        {"Health: 100", 1360.0f, 20.0f, 0xFF3232FF},
        {"Score: 1234", 1360.0f, 40.0f, 0xFF3232FF},
        {"Continue = Enter~~~Exit = Esc", 615.0f, 300.0f, 0xFFFF1414},
        {"599", 640.0f, 320.0f, 0xFFFF1414},
        {"FPS: 60.000000", 200.0f, 20.0f, 0xFFFF3232},
    };
    for (const Case& c : cases) {
        const LONG w = widthOf(label.font, c.text);
        const Frame frame = render([&] { label.draw(c.text, c.x, c.y, c.colour); });
        const ink::Box box = frame.ink();
        ASSERT_FALSE(box.empty()) << c.text;
        const LONG left = LONG(std::floor((double(c.x) - w) / 2));
        EXPECT_NEAR(box.left, left, 1) << c.text;
        EXPECT_NEAR(box.right + 1, left + w, 2) << c.text; // last glyph's side bearing
        EXPECT_NEAR(box.centreX(), c.x / 2, 1.5) << c.text;
        EXPECT_GE(box.top, LONG(c.y)) << c.text;
        EXPECT_LE(box.bottom, LONG(c.y) + 27) << c.text;
        EXPECT_LT(box.right, LONG(frame.width) - 1) << c.text; // not cut by the window's edge
    }
}

TEST_F(FontOnDevice, DrawsInTheGivenColourOverTheScene)
{
    TextLabel label;
    label.create(device);
    const D3DCOLOR blue = 0xFF3232FF;
    const Frame frame = render([&] { label.draw("Il|Il", 400.0f, 100.0f, blue); });
    int full = 0;
    for (DWORD p : frame.pixels) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (std::abs(r - 0x32) <= 2 && std::abs(g - 0x32) <= 2 && std::abs(b - 0xFF) <= 2)
            ++full;
        EXPECT_LE(r, 0x34);
        EXPECT_LE(g, 0x34);
    }
    EXPECT_GT(full, 40) << "the stems are drawn in the full colour";
    // Anti-aliased: some edge pixels are partly covered.
    int partial = 0;
    for (DWORD p : frame.pixels)
        partial += (p & 0xFF) > 0x10 && (p & 0xFF) < 0xF0;
    EXPECT_GT(partial, 0);
}

TEST_F(FontOnDevice, CellIs28PixelsAt25Ppem)
{
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(device, &g_hudFont, &font), D3D_OK);
    EXPECT_EQ(compat_font::entryOf(font)->metrics.ppem, 25);
    RECT r{100, 200, 0, 0};
    int height = 0;
    const Frame frame = render([&] { height = font->DrawTextA("\xC9gjpqy", -1, &r, DT_LEFT, 0xFFFFFFFF); });
    EXPECT_EQ(height, 28);
    const ink::Box box = frame.ink();
    ASSERT_FALSE(box.empty());
    EXPECT_GE(box.top, 200);
    EXPECT_LE(box.bottom, 200 + 28);
    EXPECT_GE(box.bottom - box.top + 1, 24); // accent to descender spans most of the cell
    // Two lines: the second cell starts 28 rows lower.
    RECT two{100, 200, 0, 0};
    const Frame lines = render([&] { height = font->DrawTextA("H\nH", -1, &two, DT_LEFT, 0xFFFFFFFF); });
    EXPECT_EQ(height, 56);
    const ink::Box first = lines.ink(0, 200, -1, 228), second = lines.ink(0, 228, -1, 256);
    ASSERT_FALSE(first.empty() || second.empty());
    EXPECT_EQ(second.top - first.top, 28);
    font->Release();
}

TEST_F(FontOnDevice, SceneStateIsLeftAsItWas)
{
    // The game's scene: lit, depth-tested, no blending; text on top must
    // neither see nor leave a trace of its own state.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    TextLabel label;
    label.create(device);
    render([&] { label.draw("Health: 100", 1360.0f, 20.0f, 0xFF3232FF); });
    DWORD v = 0;
    device->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    device->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, DWORD(D3DZB_TRUE));
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    device->GetTextureStageState(0, D3DTSS_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
    device->GetVertexShader(&v);
    EXPECT_EQ(v, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(FontOnDevice, GameOverFramesShareTheLabelsAtlas)
{
    TextLabel hud;
    hud.create(device);
    render([&] { hud.draw("Score: 0", 1360.0f, 40.0f, 0xFF3232FF); });
    const compat_font::CacheStats before = compat_font::cacheStats();
    Frame frame;
    for (int countdown = 599; countdown > 589; --countdown) {
        frame = render([&] {
            TextLabel overlay;
            overlay.create(device);
            EXPECT_EQ(compat_font::entryOf(overlay.font), compat_font::entryOf(hud.font));
            overlay.draw("Continue = Enter~~~Exit = Esc", 615.0f, 300.0f, 0xFFFF1414);
            overlay.draw(std::to_string(countdown).c_str(), 640.0f, 320.0f, 0xFFFF1414);
        });
    }
    const compat_font::CacheStats after = compat_font::cacheStats();
    EXPECT_EQ(after.textureCreations, before.textureCreations);
    EXPECT_EQ(after.textureUploads, before.textureUploads);
    EXPECT_EQ(after.rasterisedGlyphs, before.rasterisedGlyphs);
    EXPECT_EQ(after.faceLookups, before.faceLookups);
    EXPECT_FALSE(frame.ink(0, 320, -1, 348).empty()) << "the countdown is drawn";
}

TEST_F(FontOnDevice, AtlasGrownInsideABatchIsTheOneDrawnFrom)
{
    // At this size the upper half of the code page does not fit the atlas
    // the ASCII range was packed into, so the atlas is made again in
    // mid-batch.
    LOGFONTA big = g_hudFont;
    big.lfHeight = 44;
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFontIndirect(device, &big, &font), D3D_OK);
    const uint64_t created = compat_font::cacheStats().textureCreations;
    std::string accented;
    for (int c = 0xC0; c <= 0xFF; ++c)
        accented += char(c);
    RECT first{10, 100, 0, 0}, second{10, 200, 0, 0}, third{10, 300, 0, 0};
    // 16 to a line, so each fits the window.
    const Frame frame = render([&] {
        font->Begin();
        font->DrawTextA("ASCII first", -1, &first, DT_LEFT, 0xFFFFFFFF);
        for (int part = 0; part < 4; ++part) {
            RECT& at = part % 2 ? third : second;
            font->DrawTextA(accented.c_str() + 16 * part, 16, &at, DT_LEFT, 0xFFFFFFFF);
        }
        font->End();
    });
    EXPECT_EQ(compat_font::cacheStats().textureCreations, created + 2) << "made, then grown";
    // Glyphs, not solid boxes: well under half of each line's ink box is lit.
    for (int top : {200, 300}) {
        const ink::Box box = frame.ink(0, top, -1, top + 44);
        ASSERT_FALSE(box.empty()) << top;
        int lit = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                lit += (frame.at(x, y) & 0xFF) > 0x80;
        EXPECT_LT(lit, (box.right - box.left + 1) * (box.bottom - box.top + 1) / 2) << top;
    }
    font->Release();
}

TEST_F(FontOnDevice, DeviceReleasedBeforeTheFontAsTheGameDoes)
{
    // Shutdown: the device and the Direct3D object first, the window next,
    // the label's font last.
    TextLabel* label = new TextLabel;
    label->create(device);
    render([&] { label->draw("Health: 100", 1360.0f, 20.0f, 0xFF3232FF); });
    EXPECT_GT(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(direct3d->Release(), 1u) << "the device still holds it";
    direct3d = nullptr;
    DestroyWindow(window);
    window = nullptr;
    delete label; // the font's release ends the device, then the Direct3D object
    EXPECT_EQ(compat_font::cacheStats().atlases, 0u);
}

} // namespace
