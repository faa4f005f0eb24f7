// Where things land and what hides what: the game's camera and projection
// on the back buffer, the depth test, culling, pre-transformed vertices,
// texture stages and filters, and buffer-fed draws.
#include "DeviceFixture.h"

#include <d3dx8math.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

bool bright(DWORD c) { return red(c) > 128 && green(c) > 128 && blue(c) > 128; }

// Where a world point lands, by the platform's transform and viewport
// mapping: clip = p * view * projection; pixel x = (ndc.x + 1) / 2 * width,
// y = (1 - ndc.y) / 2 * height.
void project(float x, float y, float z, float& px, float& py)
{
    const D3DXVECTOR3 eye(0.0f, 0.0f, -15.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.25f, 1.0f, 100.0f);
    float clip[4];
    const float p[4] = {x, y, z, 1.0f};
    float viewed[4];
    for (int j = 0; j < 4; ++j)
        viewed[j] = p[0] * view.m[0][j] + p[1] * view.m[1][j] + p[2] * view.m[2][j] + p[3] * view.m[3][j];
    for (int j = 0; j < 4; ++j)
        clip[j] = viewed[0] * projection.m[0][j] + viewed[1] * projection.m[1][j] +
                  viewed[2] * projection.m[2][j] + viewed[3] * projection.m[3][j];
    px = (clip[0] / clip[3] + 1.0f) * 0.5f * 744.0f;
    py = (1.0f - clip[1] / clip[3]) * 0.5f * 575.0f;
}

}  // namespace

TEST_F(DeviceTest, ShapesLandWhereTheGameCameraPutsThem)
{
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);

    // The origin is the back buffer's centre, by hand as well.
    float cx = 0, cy = 0;
    project(0, 0, 0, cx, cy);
    EXPECT_NEAR(cx, 372.0f, 0.01f);
    EXPECT_NEAR(cy, 287.5f, 0.01f);

    struct Point {
        float x, y;
    };
    const Point points[] = {{0.0f, -5.0f}, {0.0f, 0.0f}, {7.8f, 6.2f}, {-7.8f, 6.2f}, {7.8f, -6.2f}, {-7.8f, -6.2f}};
    const float h = 0.25f;
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << ")");
        const Frame frame = render([&] { drawColourSquare(p.x, p.y, 0.0f, h, 0xFFFFFFFF); });
        float left, top, right, bottom;
        project(p.x - h, p.y + h, 0.0f, left, top);
        project(p.x + h, p.y - h, 0.0f, right, bottom);
        // Pixels whose centres lie inside, clipped to the back buffer.
        const int expectLeft = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
        const int expectTop = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
        const int expectRight = std::min(743, static_cast<int>(std::ceil(right - 0.5f)) - 1);
        const int expectBottom = std::min(574, static_cast<int>(std::ceil(bottom - 0.5f)) - 1);
        const Box box = boxOf(frame, bright);
        ASSERT_FALSE(box.empty());
        EXPECT_NEAR(box.left, expectLeft, 1);
        EXPECT_NEAR(box.top, expectTop, 1);
        EXPECT_NEAR(box.right, expectRight, 1);
        EXPECT_NEAR(box.bottom, expectBottom, 1);
    }
    // (0, -5) is the player's start: about 194 pixels below the centre.
    float px, py;
    project(0.0f, -5.0f, 0.0f, px, py);
    EXPECT_NEAR(py - 287.5f, 5.0f / 15.0f * 2.4142136f * 287.5f, 0.5f);
}

TEST_F(DeviceTest, DepthTestHidesTheFarShapeWhateverTheOrder)
{
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const auto nearSquare = [&] { drawColourSquare(0.0f, 0.0f, -2.0f, 1.0f, 0xFFFF0000); };
    const auto farSquare = [&] { drawColourSquare(0.3f, 0.3f, 2.0f, 3.0f, 0xFF00FF00); };
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "near first" : "far first");
        const Frame frame = render([&] {
            if (order == 0) {
                nearSquare();
                farSquare();
            } else {
                farSquare();
                nearSquare();
            }
        });
        EXPECT_EQ(frame.at(372, 287), 0xFFFF0000u);
        // The far one still shows where the near one is not.
        EXPECT_EQ(frame.at(372 + 100, 287 - 100), 0xFF00FF00u);
    }
    // Depth off: the last drawn wins.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    const Frame frame = render([&] {
        nearSquare();
        farSquare();
    });
    EXPECT_EQ(frame.at(372, 287), 0xFF00FF00u);
}

TEST_F(DeviceTest, DepthRunsZeroToOneAsOnThePlatform)
{
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Between the eye and the near plane nothing is drawn; just past it, it is.
    Frame frame = render([&] {
        drawColourSquare(-0.2f, 0.0f, -14.2f, 0.02f, 0xFFFFFFFF);
        drawColourSquare(0.2f, 0.0f, -13.9f, 0.02f, 0xFFFFFFFF);
    });
    const Box drawn = boxOf(frame, [](DWORD c) { return c != 0xFF000000; });
    ASSERT_FALSE(drawn.empty());
    EXPECT_GT(drawn.left, 372);

    // Screen vertices carry the depth buffer's own value: a square at view
    // distance 15 has depth (15 - 1) * 100 / 99 / 15 = 0.943, one at 25 has
    // 0.974; a screen quad at 0.95 lies between them.
    frame = render([&] {
        drawScreenQuad(0.0f, 0.0f, 744.0f, 575.0f, 0xFF0000FF, 0.95f);
        drawColourSquare(-2.0f, 0.0f, 0.0f, 1.0f, 0xFFFF0000);
        drawColourSquare(3.0f, 0.0f, 10.0f, 1.0f, 0xFF00FF00);
    });
    float px = 372.0f - 2.0f * 46.27f;
    EXPECT_EQ(frame.at(static_cast<int>(px), 287), 0xFFFF0000u);
    px = 372.0f + 3.0f * 287.5f * 2.4142136f / 25.0f;
    EXPECT_EQ(frame.at(static_cast<int>(px), 287), 0xFF0000FFu);
}

TEST_F(DeviceTest, CullingFollowsClockwiseFrontFaces)
{
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // On screen: centre, to the right, then below: clockwise.
    const ColourVertex world[3] = {{0, 0, 0, 0xFFFFFFFF}, {2, 0, 0, 0xFFFFFFFF}, {0, -2, 0, 0xFFFFFFFF}};
    const ScreenVertex screen[3] = {{100, 100, 0, 1, 0xFFFFFFFF, 0, 0},
                                    {160, 100, 0, 1, 0xFFFFFFFF, 0, 0},
                                    {100, 160, 0, 1, 0xFFFFFFFF, 0, 0}};
    struct Case {
        DWORD cull;
        bool clockwiseShown;
    };
    const Case cases[] = {{D3DCULL_CCW, true}, {D3DCULL_CW, false}, {D3DCULL_NONE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cull);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        const Frame frame = render([&] {
            device->SetVertexShader(kColourFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, world, sizeof(ColourVertex));
            device->SetVertexShader(kScreenFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screen, sizeof(ScreenVertex));
        });
        EXPECT_EQ(bright(frame.at(390, 300)), c.clockwiseShown);
        EXPECT_EQ(bright(frame.at(110, 110)), c.clockwiseShown);
    }
    // The other winding, culled the other way round.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    const ColourVertex reversed[3] = {world[0], world[2], world[1]};
    const Frame frame = render([&] {
        device->SetVertexShader(kColourFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, reversed, sizeof(ColourVertex));
    });
    EXPECT_TRUE(bright(frame.at(390, 300)));
}

TEST_F(DeviceTest, ScreenQuadAtIntegerCornersCoversExactlyItsPixels)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const Frame frame = render([&] { drawScreenQuad(10.0f, 20.0f, 30.0f, 50.0f, 0xFFFFFFFF); });
    const Box box = boxOf(frame, [](DWORD c) { return c != 0xFF000000; });
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 29);
    EXPECT_EQ(box.bottom, 49);
    EXPECT_EQ(box.count, 20 * 30);
    EXPECT_EQ(frame.at(10, 20), 0xFFFFFFFFu);
}

namespace {

IDirect3DTexture8* makeTexture(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                               const std::vector<BYTE>& texels, UINT bytesPerTexel)
{
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)))
        return nullptr;
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * static_cast<UINT>(locked.Pitch),
                    texels.data() + static_cast<size_t>(y) * width * bytesPerTexel, width * bytesPerTexel);
    texture->UnlockRect(0);
    return texture;
}

std::vector<BYTE> argbTexels(const std::vector<DWORD>& colours)
{
    std::vector<BYTE> bytes(colours.size() * 4);
    std::memcpy(bytes.data(), colours.data(), bytes.size());
    return bytes;
}

}  // namespace

TEST_F(DeviceTest, ScreenTexturesMapTexelsToPixelsOneToOne)
{
    // What the sprite draws with: linear filtering, clamped, 1:1.
    const std::vector<DWORD> colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                        0xFF808080, 0xFF102030, 0xFFFFFF00, 0xFF00FFFF};
    IDirect3DTexture8* texture = makeTexture(device, 4, 2, D3DFMT_A8R8G8B8, argbTexels(colours), 4);
    ASSERT_NE(texture, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    const auto texel = [&](int x, int y) {
        return colours[static_cast<size_t>(std::clamp(y, 0, 1)) * 4 + static_cast<size_t>(std::clamp(x, 0, 3))];
    };
    const auto channel = [](DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    // The device samples a hair (1/256 px) past the centre in x and in y:
    // two levels off at most.
    // Corners half a pixel up and left of pixel centres (which are on whole
    // coordinates) put each texel's centre on a pixel's.
    const Frame exact = render([&] { drawScreenQuad(99.5f, 49.5f, 103.5f, 51.5f, 0xFFFFFFFF); });
    // Corners on whole coordinates sample every pixel on the corner between
    // four texels (clamped at the edges): their mean.
    const Frame between = render([&] { drawScreenQuad(100.0f, 50.0f, 104.0f, 52.0f, 0xFFFFFFFF); });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int shift = 0; shift < 32; shift += 8) {
                const int mean = (channel(texel(x - 1, y - 1), shift) + channel(texel(x, y - 1), shift) +
                                  channel(texel(x - 1, y), shift) + channel(texel(x, y), shift) + 2) / 4;
                EXPECT_NEAR(channel(exact.at(100 + x, 50 + y), shift), channel(texel(x, y), shift), 2)
                    << x << ", " << y << " bits " << shift;
                EXPECT_NEAR(channel(between.at(100 + x, 50 + y), shift), mean, 3) << x << ", " << y << " bits " << shift;
            }
    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, TextureModulatesTheVertexColourAndFilterNoneIsNearest)
{
    // Two texels stretched over 40 pixels: nearest gives two flat halves.
    IDirect3DTexture8* texture = makeTexture(device, 2, 1, D3DFMT_X8R8G8B8, argbTexels({0x00FF8040, 0x0080FF80}), 4);
    ASSERT_NE(texture, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE);
    const Frame frame = render([&] { drawScreenQuad(200.0f, 200.0f, 240.0f, 210.0f, 0xFF8080FF); });
    for (int x = 200; x < 240; ++x) {
        const DWORD c = frame.at(x, 205);
        if (x < 220) {  // 0xFF8040 x 0x8080FF
            EXPECT_NEAR(red(c), 128, 1) << x;
            EXPECT_NEAR(green(c), 64, 1) << x;
            EXPECT_NEAR(blue(c), 64, 1) << x;
        } else {  // 0x80FF80 x 0x8080FF
            EXPECT_NEAR(red(c), 64, 1) << x;
            EXPECT_NEAR(green(c), 128, 1) << x;
            EXPECT_NEAR(blue(c), 128, 1) << x;
        }
    }
    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, TextureFormatsSampleAsThePlatformDefinesThem)
{
    // Over blue, blended by the texel's alpha, colour and alpha texture x diffuse.
    struct Case {
        const char* what;
        D3DFORMAT format;
        std::vector<BYTE> texel;
        int r, g, b;
    };
    const Case cases[] = {
        {"A8R8G8B8 half red", D3DFMT_A8R8G8B8, {0x00, 0x00, 0xFF, 0x80}, 128, 0, 127},
        {"X8R8G8B8 ignores its fourth byte", D3DFMT_X8R8G8B8, {0x00, 0x00, 0xFF, 0x00}, 255, 0, 0},
        {"L8 is grey and opaque", D3DFMT_L8, {0x80}, 128, 128, 128},
        {"A8 is black with alpha", D3DFMT_A8, {0x80}, 0, 0, 127},
    };
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture8* texture =
            makeTexture(device, 1, 1, c.format, c.texel, static_cast<UINT>(c.texel.size()));
        ASSERT_NE(texture, nullptr);
        device->SetTexture(0, texture);
        const Frame frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); }, 0xFF0000FF);
        const DWORD pixel = frame.at(4, 4);
        EXPECT_NEAR(red(pixel), c.r, 2);
        EXPECT_NEAR(green(pixel), c.g, 2);
        EXPECT_NEAR(blue(pixel), c.b, 2);
        device->SetTexture(0, nullptr);
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// The device leaves out blending and the alpha test for fragments it knows
// are opaque: what shows must be what blending would give, texel by texel,
// through rewrites of the texture and for colours that are not opaque white.
TEST_F(DeviceTest, SpriteStatesBlendExactlyWhateverTheDeviceLeavesOut)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Left texel opaque red, right one keyed out.
    IDirect3DTexture8* texture = makeTexture(device, 2, 1, D3DFMT_A8R8G8B8, argbTexels({0xFFFF0000, 0x00000000}), 4);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    const auto quad = [&](DWORD diffuse) {
        return render([&] { drawScreenQuad(-0.5f, -0.5f, 15.5f, 7.5f, diffuse); }, 0xFF0000FF);
    };
    struct Expect {
        int x;
        DWORD pixel;
    };
    const auto check = [](const Frame& frame, std::initializer_list<Expect> expected) {
        for (const Expect& e : expected)
            EXPECT_EQ(frame.at(e.x, 4), e.pixel) << "x " << e.x;
    };
    check(quad(0xFFFFFFFF), {{3, 0xFFFF0000u}, {12, 0xFF0000FFu}});

    // Written again: every texel opaque now, the right one green.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<DWORD*>(locked.pBits)[1] = 0xFF00FF00;
    texture->UnlockRect(0);
    check(quad(0xFFFFFFFF), {{3, 0xFFFF0000u}, {12, 0xFF00FF00u}});
    // A diffuse alpha below 0xFF still blends; a colour that is not white
    // still modulates.
    const Frame half = quad(0x80FFFFFF);
    EXPECT_NEAR(red(half.at(3, 4)), 128, 1);
    EXPECT_NEAR(blue(half.at(3, 4)), 127, 1);
    check(quad(0xFF808080), {{3, 0xFF800000u}, {12, 0xFF008000u}});

    // Keyed out again: the background shows through once more.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<DWORD*>(locked.pBits)[1] = 0;
    texture->UnlockRect(0);
    check(quad(0xFFFFFFFF), {{3, 0xFFFF0000u}, {12, 0xFF0000FFu}});
    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, AlphaTestDropsWhatFailsItsReference)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    const Frame frame = render([&] {
        drawScreenQuad(0.0f, 0.0f, 10.0f, 10.0f, 0x80FFFFFF);  // equal: dropped
        drawScreenQuad(20.0f, 0.0f, 30.0f, 10.0f, 0x81FFFFFF);
    });
    EXPECT_EQ(frame.at(5, 5), 0xFF000000u);
    EXPECT_EQ(frame.at(25, 5), 0xFFFFFFFFu);
}

TEST_F(DeviceTest, BufferDrawsReadTheirStreamAndIndices)
{
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ColourVertex), 0, kColourFvf, D3DPOOL_MANAGED, &vertices),
              D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
    // Four unused vertices first, then a square: the base vertex index skips them.
    const ColourVertex square[8] = {{}, {}, {}, {}, {-1, -1, 0, 0xFF00FF00}, {-1, 1, 0, 0xFF00FF00},
                                    {1, 1, 0, 0xFF00FF00}, {1, -1, 0, 0xFF00FF00}};
    std::memcpy(data, square, sizeof(square));
    vertices->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    const WORD order[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, order, sizeof(order));
    indices->Unlock();

    device->SetVertexShader(kColourFvf);
    device->SetStreamSource(0, vertices, sizeof(ColourVertex));
    device->SetIndices(indices, 4);
    const Frame frame = render([&] { EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK); });
    EXPECT_EQ(frame.at(372, 287), 0xFF00FF00u);
    EXPECT_EQ(frame.at(10, 10), 0xFF000000u);

    // Reading past either buffer is refused, not drawn.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    device->SetIndices(indices, 5);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);

    EXPECT_EQ(indices->Release(), 0u);  // bound, so alive, but uncounted
    device->SetIndices(nullptr, 0);
    device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(DeviceTest, ABoundTextureReleasedByTheCallerStaysDrawnUntilReplaced)
{
    // The stage keeps it alive, uncounted: the texels stay until the stage
    // lets go, and a texture made after takes no stale GL name's place.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture8* first = makeTexture(device, 1, 1, D3DFMT_A8R8G8B8, argbTexels({0xFFFF0000}), 4);
    ASSERT_NE(first, nullptr);
    device->SetTexture(0, first);
    Frame frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(frame.at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(first->Release(), 0u);  // bound: not freed
    frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(frame.at(4, 4), 0xFFFF0000u);

    device->SetTexture(0, nullptr);  // frees the first
    IDirect3DTexture8* second = makeTexture(device, 1, 1, D3DFMT_A8R8G8B8, argbTexels({0xFF00FF00}), 4);
    ASSERT_NE(second, nullptr);
    frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(frame.at(4, 4), 0xFFFFFFFFu);  // stage 0 holds nothing now
    device->SetTexture(0, second);
    frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(frame.at(4, 4), 0xFF00FF00u);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(DeviceTest, ViewportLimitsClearAndPlacesTheScene)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);  // the whole buffer, once
    const D3DVIEWPORT8 viewport = {100, 50, 200, 100, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    const D3DVIEWPORT8 tooBig = {600, 0, 200, 100, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const Frame frame = render([&] {
        drawColourSquare(0.0f, 0.0f, 0.0f, 0.2f, 0xFFFF0000);
        // Screen vertices are in back-buffer pixels, not viewport ones.
        drawScreenQuad(110.0f, 60.0f, 120.0f, 70.0f, 0xFF00FF00);
    }, 0xFF0000FF);
    EXPECT_EQ(frame.at(99, 100), 0xFF000000u);  // outside: not cleared
    EXPECT_EQ(frame.at(100, 50), 0xFF0000FFu);
    EXPECT_EQ(frame.at(299, 149), 0xFF0000FFu);
    EXPECT_EQ(frame.at(300, 100), 0xFF000000u);
    EXPECT_EQ(frame.at(200, 100), 0xFFFF0000u);  // the origin: the viewport's centre
    EXPECT_EQ(frame.at(115, 65), 0xFF00FF00u);
    EXPECT_EQ(frame.at(109, 65), 0xFF0000FFu);
}

TEST_F(DeviceTest, FlatShadingTakesTheFirstVertexColour)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const ScreenVertex triangle[3] = {{100, 100, 0, 1, 0xFFFF0000, 0, 0},
                                      {160, 100, 0, 1, 0xFF00FF00, 0, 0},
                                      {100, 160, 0, 1, 0xFF0000FF, 0, 0}};
    const Frame frame = render([&] {
        device->SetVertexShader(kScreenFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex));
    });
    EXPECT_EQ(frame.at(105, 105), 0xFFFF0000u);
    EXPECT_EQ(frame.at(150, 105), 0xFFFF0000u);
    EXPECT_EQ(frame.at(105, 150), 0xFFFF0000u);
}

TEST_F(DeviceTest, MipLevelsSampleWhatWasLastWrittenToThem)
{
    // Levels reach the driver when a draw first samples them; a level
    // rewritten after that must show its new texels at the next draw.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    const auto fill = [&](UINT level, DWORD colour) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch))[x] =
                    colour;
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    };
    fill(0, 0xFFFF0000);
    fill(1, 0xFF00FF00);
    fill(2, 0xFF0000FF);
    fill(3, 0xFFFFFF00);

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // 8 texels over 2 pixels: a quarter of the size samples level 2.
    const auto drawBoth = [&] {
        drawScreenQuad(100.0f, 100.0f, 108.0f, 108.0f, 0xFFFFFFFF);
        drawScreenQuad(200.0f, 100.0f, 202.0f, 102.0f, 0xFFFFFFFF);
    };
    Frame frame = render(drawBoth);
    EXPECT_EQ(frame.at(104, 104) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(frame.at(201, 101) & 0xFFFFFF, 0x0000FFu);

    fill(2, 0xFF00FFFF);
    fill(0, 0xFFFFFFFF);
    frame = render(drawBoth);
    EXPECT_EQ(frame.at(104, 104) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.at(201, 101) & 0xFFFFFF, 0x00FFFFu);

    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}
