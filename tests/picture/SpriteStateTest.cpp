// The sprite object on the in-memory device: where its quads land, the
// states it draws with, and that End (or a self-bracketed Draw) leaves every
// state, the bound texture and all reference counts as they were.
#include "PictureDevice.h"

#include <d3dx8.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace picture_test;

namespace {

// Runs a D3DX sprite against a FakeDevice that records each draw call together with the states in
// force at that moment. The fixture puts the device into a 3D-like state and snapshots it; a test
// then draws, inspects the recorded calls, and compares the live device with the snapshot. Because
// the records outlast the restore, the drawing states can still be read after End. TearDown closes
// each test by checking that no reference or texture is left over.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// Reads the raw vertex bytes in place. The pointer reaches into the recorded call, so it must not
// be used after device.draws is cleared, and the call must have the stride of Vertex.
const Vertex* vertices(const DrawCall& call) { return reinterpret_cast<const Vertex*>(call.vertices.data()); }

struct SpriteFixture : ::testing::Test {
    // Creates the objects, sets the device state, and takes the snapshots last, so that they
    // include everything set here.
    void SetUp() override
    {
        ASSERT_EQ(device.CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        ASSERT_EQ(D3DXCreateSprite(&device, &sprite), D3D_OK);
        // The game's 3D state: depth on, lit, a model texture bound.
        ASSERT_EQ(device.CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &modelTexture), D3D_OK);
        device.SetTexture(0, modelTexture);
        // Direct3D 8 takes a vertex format code here in place of a shader handle. This one differs
        // from the format the sprite draws with, so a missed restore is noticed.
        device.SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        // An unscaled draw switches this filter to point, so starting from linear makes its
        // restore visible.
        device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        before = device.renderStates;
        beforeStages = device.stageStates;
    }
    // The order matters: the sprite goes first, and the model texture is unbound before its
    // Release, so that the binding cannot hold the count above 0. Each Release must return 0,
    // which exposes a reference leaked by a draw or by a saved state.
    void TearDown() override
    {
        EXPECT_EQ(sprite->Release(), 0u);
        device.SetTexture(0, nullptr);
        EXPECT_EQ(texture->Release(), 0u);
        EXPECT_EQ(modelTexture->Release(), 0u);
        EXPECT_EQ(device.refs, 1u);
        EXPECT_EQ(device.texturesAlive, 0);
    }
    // Compares whole maps, so an entry added since SetUp fails just as a changed value does. It
    // relies on the test itself leaving the device's states alone.
    void expectStateRestored()
    {
        EXPECT_EQ(device.renderStates, before);
        EXPECT_EQ(device.stageStates, beforeStages);
        EXPECT_EQ(device.boundTexture, modelTexture);
        EXPECT_EQ(device.vertexShader, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    }

    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DTexture8* modelTexture = nullptr;
    ID3DXSprite* sprite = nullptr;
    std::map<DWORD, DWORD> before;
    // Keyed by stage and then state, as in {0, D3DTSS_MAGFILTER}.
    std::map<std::pair<DWORD, DWORD>, DWORD> beforeStages;
};

} // namespace

TEST_F(SpriteFixture, DrawsBlendedWithoutDepthAndRestoresEverything)
{
    const D3DXVECTOR2 at(10, 20);
    ASSERT_EQ(sprite->Begin(), D3D_OK);
    ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
    // Differs from the first draw only in its colour, half-transparent red, which must arrive
    // unchanged in the vertices of the second call.
    ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &at, 0x80FF0000), D3D_OK);
    ASSERT_EQ(sprite->End(), D3D_OK);
    ASSERT_EQ(device.draws.size(), 2u);

    const DrawCall& call = device.draws[0];
    EXPECT_EQ(call.vertexShader, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    EXPECT_EQ(call.stride, sizeof(Vertex));
    EXPECT_EQ(call.texture, texture);
    // Greater than 0 in the alpha test drops fully transparent texels, such as keyed ones. Culling
    // is off because a negative scale reverses the quad's winding, and it would otherwise vanish.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
    };
    for (const auto& [state, value] : states)
        EXPECT_EQ(call.renderStates.at(state), value) << "render state " << state;
    // Texture times vertex colour, for both colour and alpha: white leaves the texture as it is,
    // and an alpha of 0x80 halves its opacity. Stage 1 is disabled so that nothing further is
    // blended in.
    const std::pair<std::pair<DWORD, DWORD>, DWORD> stages[] = {
        {{0, D3DTSS_COLOROP}, D3DTOP_MODULATE},   {{0, D3DTSS_COLORARG1}, D3DTA_TEXTURE},
        {{0, D3DTSS_COLORARG2}, D3DTA_DIFFUSE},   {{0, D3DTSS_ALPHAOP}, D3DTOP_MODULATE},
        {{0, D3DTSS_ALPHAARG1}, D3DTA_TEXTURE},   {{0, D3DTSS_ALPHAARG2}, D3DTA_DIFFUSE},
        {{0, D3DTSS_MAGFILTER}, D3DTEXF_POINT},   {{0, D3DTSS_MINFILTER}, D3DTEXF_POINT},
        {{0, D3DTSS_MIPFILTER}, D3DTEXF_NONE},    {{1, D3DTSS_COLOROP}, D3DTOP_DISABLE},
    };
    for (const auto& [stage, value] : stages)
        EXPECT_EQ(call.stageStates.at(stage), value) << "stage " << stage.first << " state " << stage.second;
    EXPECT_EQ(vertices(device.draws[1])[0].colour, 0x80FF0000u);
    expectStateRestored();
}

// With no Begin before it, Draw has to save the state, set its own, and put the old one back
// before it returns.
TEST_F(SpriteFixture, DrawOutsideBeginEndBracketsItself)
{
    const D3DXVECTOR2 at(625, 70);
    ASSERT_EQ(sprite->Draw(texture, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].renderStates.at(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
    EXPECT_EQ(device.draws[0].texture, texture);
    EXPECT_FLOAT_EQ(vertices(device.draws[0])[0].x, 624.5f);  // column 625's left edge
    expectStateRestored();
    // And a bracket still works afterwards.
    EXPECT_EQ(sprite->Begin(), D3D_OK);
    EXPECT_EQ(sprite->End(), D3D_OK);
}

// Each corner is scaled, rotated about the centre and then moved. The table holds corners before
// the half-pixel shift, which the comparisons subtract.
TEST_F(SpriteFixture, CornersFollowScaleRotationAboutTheCentreAndTranslation)
{
    struct Case {
        const char* name;
        const RECT* source;
        D3DXVECTOR2 scale, centre;
        float rotation;
        D3DXVECTOR2 at;
        // Expected top-left, top-right, bottom-left corners and the uv span.
        float x0, y0, x1, y1, x2, y2, u0, v0, u1, v1;
        // Point where one texel covers exactly one pixel, linear where the quad is resized or
        // rotated.
        DWORD filter;
    };
    // Right and bottom are exclusive, so this is 32 x 24 texels. In the 64 x 32 texture, u runs
    // from 16 / 64 = 0.25 to 48 / 64 = 0.75, and v from 8 / 32 = 0.25 to 32 / 32 = 1.
    const RECT half{16, 8, 48, 32};
    const float pi = std::numbers::pi_v<float>;
    // In the quarter turn, the top-left corner lies at (-32, -16) from the centre, turns to (16,
    // -32), and lands at (48, -16). In the mirrored case, the right edge goes to -64 and the
    // translation of 64 brings it to 0.
    const Case cases[] = {
        {"whole at scale 1", nullptr, {1, 1}, {0, 0}, 0, {3, 4}, 3, 4, 67, 4, 3, 36, 0, 0, 1, 1, D3DTEXF_POINT},
        {"scaled", nullptr, {0.732421875f, 0.5859375f}, {0, 0}, 0, {0, 0}, 0, 0, 46.875f, 0, 0, 18.75f, 0, 0, 1, 1,
         D3DTEXF_LINEAR},
        {"source rectangle", &half, {1, 1}, {0, 0}, 0, {100, 50}, 100, 50, 132, 50, 100, 74, 0.25f, 0.25f, 0.75f,
         1.0f, D3DTEXF_POINT},
        // A quarter turn about (32, 16) in y-down pixels: right becomes down.
        {"quarter turn", nullptr, {1, 1}, {32, 16}, pi / 2, {0, 0}, 48, -16, 48, 48, 16, -16, 0, 0, 1, 1,
         D3DTEXF_LINEAR},
        // Mirrored at scale -1 is still texel for pixel.
        {"mirrored", nullptr, {-1, 1}, {0, 0}, 0, {64, 0}, 64, 0, 0, 0, 64, 32, 0, 0, 1, 1, D3DTEXF_POINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps draws[0] the call of the current case, and the size check below at 1.
        device.draws.clear();
        ASSERT_EQ(sprite->Draw(texture, c.source, &c.scale, &c.centre, c.rotation, &c.at, 0xFFFFFFFF), D3D_OK);
        ASSERT_EQ(device.draws.size(), 1u);
        const DrawCall& call = device.draws[0];
        ASSERT_EQ(call.type, D3DPT_TRIANGLESTRIP);
        ASSERT_EQ(call.primitives, 2u);
        const Vertex* v = vertices(call);
        // Pixel centres are on whole coordinates, their edges half a pixel before.
        EXPECT_NEAR(v[0].x, c.x0 - 0.5f, 1e-3);
        EXPECT_NEAR(v[0].y, c.y0 - 0.5f, 1e-3);
        EXPECT_NEAR(v[1].x, c.x1 - 0.5f, 1e-3);
        EXPECT_NEAR(v[1].y, c.y1 - 0.5f, 1e-3);
        EXPECT_NEAR(v[2].x, c.x2 - 0.5f, 1e-3);
        EXPECT_NEAR(v[2].y, c.y2 - 0.5f, 1e-3);
        EXPECT_FLOAT_EQ(v[0].u, c.u0);
        EXPECT_FLOAT_EQ(v[0].v, c.v0);
        EXPECT_FLOAT_EQ(v[3].u, c.u1);
        EXPECT_FLOAT_EQ(v[3].v, c.v1);
        EXPECT_FLOAT_EQ(v[0].z, 0.0f);
        EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
        EXPECT_EQ(call.stageStates.at({0, D3DTSS_MINFILTER}), c.filter);
        expectStateRestored();
    }
}

// Covers End without Begin, a draw without a texture, and a nested Begin. The refused Begin must
// not disturb the open bracket, whose End still succeeds and restores the state.
TEST_F(SpriteFixture, MisuseIsRefusedAndLeavesTheStateAlone)
{
    EXPECT_EQ(sprite->End(), D3DERR_INVALIDCALL);
    EXPECT_EQ(sprite->Draw(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0xFFFFFFFF), D3DERR_INVALIDCALL);
    ASSERT_EQ(sprite->Begin(), D3D_OK);
    EXPECT_EQ(sprite->Begin(), D3DERR_INVALIDCALL);
    // Left equals right, so the width is 0. Such a rectangle counts as success but produces no
    // draw call.
    const RECT empty{5, 5, 5, 9};
    EXPECT_EQ(sprite->Draw(texture, &empty, nullptr, nullptr, 0, nullptr, 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(sprite->End(), D3D_OK);
    expectStateRestored();

    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(sprite->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, &device);
    // GetDevice hands out a reference of its own; without this Release, the count of 1 expected in
    // TearDown would fail.
    owner->Release();
    // Starts as a live pointer so that the null afterwards proves the failed call wrote to it. The
    // fixture's own pointer stays intact for TearDown.
    ID3DXSprite* none = sprite;
    EXPECT_EQ(D3DXCreateSprite(nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

// The last Release has to do the work of the missing End. TearDown then also confirms that this
// second sprite kept no reference to the device or the bound texture.
TEST_F(SpriteFixture, ReleasedInsideABracketPutsTheStateBack)
{
    ID3DXSprite* second = nullptr;
    ASSERT_EQ(D3DXCreateSprite(&device, &second), D3D_OK);
    ASSERT_EQ(second->Begin(), D3D_OK);
    EXPECT_EQ(second->Release(), 0u);
    expectStateRestored();
}
