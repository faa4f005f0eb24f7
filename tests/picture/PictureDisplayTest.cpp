// Pictures drawn by the sprite on the real device (Xvfb and Mesa), read back
// from the presented frame: keyed texels, exact placement, scale factors, a
// draw outside Begin/End, and the 3D state and depth buffer left untouched.
#include "DisplayTest.h"
#include "PictureFixtures.h"

#include "graphics/SpriteImage.h"
#include "graphics/SpriteRenderer.h"

#include <compat_test_hooks.h>
#include <d3dx8.h>
#include <windows.h>

#include <gtest/gtest.h>

using namespace picture_test;

namespace {

struct Frame {
    std::vector<DWORD> pixels;
    UINT width = 0, height = 0;
    DWORD at(UINT x, UINT y) const { return pixels[std::size_t{y} * width + x] | 0xFF000000u; }
};

class PictureDisplay : public DisplayTest {
protected:
    void SetUp() override
    {
        // Larger than the game's window, so a 750 x 600 picture fits inside.
        ASSERT_NO_FATAL_FAILURE(openDisplay("picture test", 900, 700));
        // The game's 3D state as setupScene leaves it.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        ASSERT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
    }
    void TearDown() override
    {
        if (sprite) {
            EXPECT_EQ(sprite->Release(), 0u);
        }
        closeDisplay();
    }

    template <typename F>
    Frame render(F drawing, D3DCOLOR background = 0xFF0000FF)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        drawing();
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        Frame frame;
        EXPECT_EQ(compatReadLastFrame(device, frame.pixels, frame.width, frame.height), D3D_OK);
        return frame;
    }

    IDirect3DTexture8* load(const std::string& path, D3DCOLOR key)
    {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, key, nullptr, nullptr, &texture),
                  D3D_OK);
        return texture;
    }

    ID3DXSprite* sprite = nullptr;
};

// A picture whose every texel differs from its neighbours.
Pixels pattern(int width, int height)
{
    Pixels p(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[y * width + x] = 0xFF000000u | (x * 6 + 10) << 16 | (y * 10 + 10) << 8 | ((x + y) % 2 ? 0x40 : 0xC0);
    return p;
}

} // namespace

TEST_F(PictureDisplay, PureWhiteKeyedTexelsAreNotDrawnNearWhiteOnesAre)
{
    // Columns: pure white, near-white in each channel in turn, and once more white.
    const Pixels row = {0xFFFFFFFF, 0xFFFEFFFF, 0xFFFFFEFF, 0xFFFFFFFE, 0xFFF0F0F0, 0xFFFFFFFF};
    Pixels pixels;
    for (int y = 0; y < 4; ++y)
        pixels.insert(pixels.end(), row.begin(), row.end());
    IDirect3DTexture8* texture = load(writeTempFile("white.png", makePng(6, 4, pixels, false)), 0xFFFFFFFF);
    ASSERT_NE(texture, nullptr);
    const D3DXVECTOR2 at(100, 80);
    const Frame frame = render([&] {
        sprite->Begin();
        sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF);
        sprite->End();
    });
    for (UINT y = 80; y < 84; ++y) {
        EXPECT_EQ(frame.at(100, y), 0xFF0000FFu) << "keyed white shows the background";
        EXPECT_EQ(frame.at(101, y), 0xFFFEFFFFu);
        EXPECT_EQ(frame.at(102, y), 0xFFFFFEFFu);
        EXPECT_EQ(frame.at(103, y), 0xFFFFFFFEu);
        EXPECT_EQ(frame.at(104, y), 0xFFF0F0F0u);
        EXPECT_EQ(frame.at(105, y), 0xFF0000FFu);
    }
    texture->Release();
}

TEST_F(PictureDisplay, ColourModulatesTexelsAndItsAlphaBlends)
{
    IDirect3DTexture8* texture = load(writeTempFile("grey.bmp", makeBmp(4, 4, Pixels(16, 0xFFC0C0C0), 24)), 0);
    ASSERT_NE(texture, nullptr);
    const D3DXVECTOR2 left(10, 10), right(20, 10);
    const Frame frame = render([&] {
        sprite->Begin();
        sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &left, 0xFF00FF80);
        sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &right, 0x80FFFFFF);
        sprite->End();
    });
    const DWORD tinted = frame.at(11, 11);
    EXPECT_EQ(tinted & 0xFF0000, 0u);
    EXPECT_NEAR(int((tinted >> 8) & 0xFF), 0xC0, 1);
    EXPECT_NEAR(int(tinted & 0xFF), 0x60, 1);
    // Half-transparent grey over the blue background.
    const DWORD blended = frame.at(21, 11);
    EXPECT_NEAR(int((blended >> 16) & 0xFF), 0x60, 2);
    EXPECT_NEAR(int(blended & 0xFF), 0xE0, 2);
    texture->Release();
}

TEST_F(PictureDisplay, PictureCoversExactlyItsOwnPixelsTexelForPixel)
{
    const int w = 37, h = 23;
    const Pixels pixels = pattern(w, h);
    IDirect3DTexture8* texture = load(writeTempFile("pattern.bmp", makeBmp(w, h, pixels, 24)), 0xFFFFFFFF);
    ASSERT_NE(texture, nullptr);
    // Whole pixels, and the background's fractional scroll steps: 0.35 still
    // lands on the same rows, 0.7 one row further down.
    struct Case {
        float x, y;
        int left, top;
    };
    for (const Case c : {Case{50, 40, 50, 40}, Case{50, 40.35f, 50, 40}, Case{50, 40.7f, 50, 41}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        const D3DXVECTOR2 at(c.x, c.y);
        const Frame frame = render([&] {
            sprite->Begin();
            sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF);
            sprite->End();
        });
        int wrong = 0, outside = 0;
        for (int y = 0; y < int(frame.height) && y < 120; ++y)
            for (int x = 0; x < int(frame.width) && x < 120; ++x) {
                const bool inside = x >= c.left && x < c.left + w && y >= c.top && y < c.top + h;
                const DWORD seen = frame.at(x, y);
                if (inside)
                    wrong += seen != pixels[(y - c.top) * w + (x - c.left)];
                else
                    outside += seen != 0xFF0000FFu;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(outside, 0);
    }
    texture->Release();
}

TEST_F(PictureDisplay, ScaleFactorsDrawThePictureAtItsOwnSize)
{
    // A 750 x 600 picture padded into a 1024 x 1024 texture, made by hand as a
    // device that wants powers of two would: the picture stretched over it all.
    IDirect3DTexture8* padded = nullptr;
    ASSERT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &padded), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(padded->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            static_cast<DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF20C040;
    padded->UnlockRect(0);
    SpriteImage image;
    image.texture = padded;
    image.imageInfo.Width = 750;
    image.imageInfo.Height = 600;
    padded->GetLevelDesc(0, &image.levelDesc);
    image.scale = D3DXVECTOR2(float(image.imageInfo.Width) / float(image.levelDesc.Width),
                              float(image.imageInfo.Height) / float(image.levelDesc.Height));
    EXPECT_EQ(image.getScale().x, 0.732421875f);
    EXPECT_EQ(image.getScale().y, 0.5859375f);

    // And the same picture loaded as a file keeps its size here.
    SpriteImage kept;
    kept.load(device, writeTempFile("back.jpg", makeJpeg(750, 600, Pixels(750 * 600, 0xFFC02040), 95)).c_str(),
              0xFFFFFFFF);
    ASSERT_NE(kept.getTexture(), nullptr);
    EXPECT_EQ(kept.getScale().x, 1.0f);
    EXPECT_EQ(kept.getScale().y, 1.0f);
    EXPECT_EQ(kept.levelDesc.Width, 750u);
    EXPECT_EQ(kept.levelDesc.Height, 600u);

    SpriteRenderer renderer;
    ASSERT_EQ(renderer.create(device), D3D_OK);
    for (SpriteImage* picture : {&image, &kept}) {
        SCOPED_TRACE(picture == &image ? "padded" : "kept");
        const Frame frame = render([&] {
            renderer.begin();
            renderer.draw(picture->getTexture(), picture->getScale(), D3DXVECTOR2(20, 30));
            renderer.end();
        });
        ASSERT_GE(frame.width, 780u);
        ASSERT_GE(frame.height, 640u);
        int left = 10000, right = -1, top = 10000, bottom = -1;
        for (UINT y = 0; y < frame.height; ++y)
            for (UINT x = 0; x < frame.width; ++x)
                if (frame.at(x, y) != 0xFF0000FFu) {
                    left = std::min(left, int(x));
                    right = std::max(right, int(x));
                    top = std::min(top, int(y));
                    bottom = std::max(bottom, int(y));
                }
        EXPECT_EQ(left, 20);
        EXPECT_EQ(right, 20 + 749);
        EXPECT_EQ(top, 30);
        EXPECT_EQ(bottom, 30 + 599);
    }
}

TEST_F(PictureDisplay, DrawOutsideBeginEndAndTheSceneStateSurvives)
{
    // The background sprite over the whole view, then a life icon drawn
    // outside any bracket, then something 3D with the depth test on: the
    // sprite must not have written depth nor left depth off.
    const Pixels icon(16 * 16, 0xFFFF8000);
    IDirect3DTexture8* iconTexture = load(writeTempFile("lives.tga", makeTga(16, 16, icon, 24, true, false)),
                                          0xFFFFFFFF);
    const Pixels back(64 * 64, 0xFF303030);
    IDirect3DTexture8* backTexture = load(writeTempFile("back.png", makePng(64, 64, back, false)), 0xFFFFFFFF);
    ASSERT_NE(iconTexture, nullptr);
    ASSERT_NE(backTexture, nullptr);

    struct ScreenVertex {
        float x, y, z, rhw;
        DWORD colour;
    };
    const ScreenVertex quad[4] = {
        {200, 10, 0.5f, 1, 0xFF00FF00}, {240, 10, 0.5f, 1, 0xFF00FF00},
        {200, 50, 0.5f, 1, 0xFF00FF00}, {240, 50, 0.5f, 1, 0xFF00FF00}};
    DWORD zAfter = 0, lightingAfter = 0, cullAfter = 0;
    IDirect3DBaseTexture8* boundAfter = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    const D3DXVECTOR2 big(8, 8), origin(0, 0), iconAt(100, 20);
    const Frame frame = render([&] {
        sprite->Begin();
        sprite->Draw(backTexture, nullptr, &big, nullptr, 0.0f, &origin, 0xFFFFFFFF);
        sprite->End();
        sprite->Draw(iconTexture, nullptr, nullptr, nullptr, 0.0f, &iconAt, 0xFFFFFFFF);
        device->GetRenderState(D3DRS_ZENABLE, &zAfter);
        device->GetRenderState(D3DRS_LIGHTING, &lightingAfter);
        device->GetRenderState(D3DRS_CULLMODE, &cullAfter);
        device->GetTexture(0, &boundAfter);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTexture(0, nullptr);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    });
    EXPECT_EQ(zAfter, DWORD(D3DZB_TRUE));
    EXPECT_EQ(lightingAfter, DWORD(TRUE));
    EXPECT_EQ(cullAfter, DWORD(D3DCULL_CCW));
    EXPECT_EQ(boundAfter, nullptr);
    EXPECT_EQ(frame.at(5, 5), 0xFF303030u);      // background
    EXPECT_EQ(frame.at(100, 20), 0xFFFF8000u);   // icon, top-left texel
    EXPECT_EQ(frame.at(115, 35), 0xFFFF8000u);   // icon, bottom-right texel
    EXPECT_EQ(frame.at(116, 36), 0xFF303030u);
    EXPECT_EQ(frame.at(220, 30), 0xFF00FF00u);   // passed the depth test
    iconTexture->Release();
    backTexture->Release();
}
