// The game's own device code on the real device: setupScene sets exactly
// its listed state, and a device that cannot be made ends start-up with the
// fatal text and exit code 5.
#include "DeviceFixture.h"

#include "game/Game.h"

#include <cstdlib>
#include <cstring>
#include <map>

TEST_F(DeviceTest, SetupSceneSetsExactlyTheListedState)
{
    DWORD renderBefore[256];
    for (DWORD s = 0; s < 256; ++s)
        ASSERT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &renderBefore[s]), D3D_OK);
    DWORD stageBefore[4][32];
    for (DWORD stage = 0; stage < 4; ++stage)
        for (DWORD t = 0; t < 32; ++t)
            ASSERT_EQ(device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                                   &stageBefore[stage][t]),
                      D3D_OK);
    D3DMATRIX worldBefore;
    device->GetTransform(D3DTS_WORLD, &worldBefore);

    Game game(nullptr);
    g_device = device;
    game.setupScene();
    g_device = nullptr;

    EXPECT_EQ(game.fireCooldown, 0);
    EXPECT_EQ(game.player.getPosition().x, 0.0f);
    EXPECT_EQ(game.player.getPosition().y, -5.0f);
    EXPECT_EQ(game.player.getPosition().z, 0.0f);
    EXPECT_EQ(game.player.sphere.radius, static_cast<float>(game.shipModel.getBoundingRadius() * 0.5));

    const std::map<DWORD, DWORD> renderSet = {
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0x00050505},
        {D3DRS_ZENABLE, D3DZB_TRUE},
    };
    for (DWORD s = 0; s < 256; ++s) {
        DWORD value = 0;
        device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &value);
        const auto listed = renderSet.find(s);
        EXPECT_EQ(value, listed != renderSet.end() ? listed->second : renderBefore[s]) << "render state " << s;
    }
    const std::map<DWORD, DWORD> stageSet = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_CURRENT},
        {D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {D3DTSS_MAGFILTER, D3DTEXF_NONE},  {D3DTSS_MINFILTER, D3DTEXF_NONE},
    };
    for (DWORD stage = 0; stage < 4; ++stage)
        for (DWORD t = 0; t < 32; ++t) {
            DWORD value = 0;
            device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &value);
            const auto listed = stageSet.find(t);
            const DWORD expected = stage == 0 && listed != stageSet.end() ? listed->second : stageBefore[stage][t];
            EXPECT_EQ(value, expected) << "stage " << stage << " state " << t;
        }

    // The light record: zeroed, then exactly these fields.
    D3DLIGHT8 expectedLight;
    std::memset(&expectedLight, 0, sizeof(expectedLight));
    expectedLight.Type = D3DLIGHT_POINT;
    expectedLight.Diffuse = {2.0f, 2.0f, 2.0f, 0.0f};
    expectedLight.Position = {0.0f, 2.0f, -10.0f};
    expectedLight.Range = 1000.0f;
    expectedLight.Attenuation0 = 1.0f;
    D3DLIGHT8 light;
    ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(std::memcmp(&light, &expectedLight, sizeof(light)), 0);
    EXPECT_EQ(std::memcmp(&game.light, &expectedLight, sizeof(light)), 0);
    BOOL enabled = FALSE;
    ASSERT_EQ(device->GetLightEnable(0, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(device->GetLight(1, &light), D3DERR_INVALIDCALL);  // one light only

    // View from (0, 0, -15) to the origin: axes unchanged, moved 15 along z.
    D3DMATRIX view;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    const float expectedView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 15, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&view._11)[i], expectedView[i], 1e-6f) << "view " << i;
    // Projection: yS = cot(fov / 2), xS = yS / 1.25, depth 0..1 over 1..100.
    D3DMATRIX projection;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    const float yS = 2.4142136f;
    const float expectedProjection[16] = {yS / 1.25f, 0, 0, 0, 0, yS, 0, 0, 0, 0, 100.0f / 99.0f, 1,
                                          0,          0, -100.0f / 99.0f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&projection._11)[i], expectedProjection[i], 1e-5f) << "projection " << i;
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(std::memcmp(&world, &worldBefore, sizeof(world)), 0);
}

TEST(CreateDeviceFatalPath, EndsWithItsTextAndExitCodeFive)
{
    // A window that is gone cannot take a device: step 4 fails.
    setenv("COMPAT_UNATTENDED", "1", 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Game game(nullptr);
            game.window = createTestWindow();
            DestroyWindow(game.window);
            game.createDevice();
        },
        testing::ExitedWithCode(5), "Error creating device\n\n\\[message box\\] Korvane 3D: Error creating device\n$");
}
