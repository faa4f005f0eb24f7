// The device's state records with no display: defaults, what each change
// marks for the backend, and the validation of lights and viewports.
#include "state.h"
#include "GameLight.h"
#include "graphics/PresentParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace d3d8gl;

namespace {

D3DPRESENT_PARAMETERS gameParameters()
{
    // As the device leaves them: the back buffer the client area's size.
    D3DPRESENT_PARAMETERS p = gamePresentParameters(nullptr, D3DFMT_X8R8G8B8);
    p.BackBufferWidth = 744;
    p.BackBufferHeight = 575;
    return p;
}

}  // namespace

TEST(DeviceState, StartsWithThePlatformDefaults)
{
    const DeviceState state(gameParameters());
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Case cases[] = {{D3DRS_ZENABLE, D3DZB_TRUE},          {D3DRS_LIGHTING, TRUE},
                          {D3DRS_CULLMODE, D3DCULL_CCW},        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                          {D3DRS_SRCBLEND, D3DBLEND_ONE},       {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                          {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},     {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                          {D3DRS_AMBIENT, 0},                   {D3DRS_COLORVERTEX, TRUE},
                          {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARENABLE, FALSE},
                          {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},    {D3DRS_COLORWRITEENABLE, 0xF}};
    for (const Case& c : cases)
        EXPECT_EQ(state.renderStates[c.state], c.value) << "render state " << c.state;
    EXPECT_EQ(state.stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(state.stageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(state.stageStates[0][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(state.stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(state.stageStates[0][D3DTSS_MINFILTER], static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(state.viewport.Width, 744u);
    EXPECT_EQ(state.viewport.Height, 575u);
    EXPECT_EQ(state.world._11, 1.0f);
    // A new reader has every group to take in; taking them in is its own.
    ChangeMarks backend, drawPath;
    EXPECT_EQ(backend.pending(state, kDirtyAll), static_cast<unsigned>(kDirtyAll));
    backend.see(state, kDirtyAll);
    EXPECT_EQ(backend.pending(state, kDirtyAll), 0u);
    EXPECT_EQ(drawPath.pending(state, kDirtyAll), static_cast<unsigned>(kDirtyAll));

    D3DPRESENT_PARAMETERS noDepth = gameParameters();
    noDepth.EnableAutoDepthStencil = FALSE;
    EXPECT_EQ(DeviceState(noDepth).renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_FALSE));
}

TEST(DeviceState, AChangeMarksItsGroupAndTheSameValueMarksNothing)
{
    DeviceState state(gameParameters());
    ChangeMarks seen;
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
        unsigned marks;
    };
    const Case cases[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE, kDirtyDepth},         {D3DRS_ZWRITEENABLE, FALSE, kDirtyDepth},
        {D3DRS_ALPHABLENDENABLE, TRUE, kDirtyBlend},       {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, kDirtyBlend},
        {D3DRS_ALPHATESTENABLE, TRUE, kDirtyAlphaTest},    {D3DRS_ALPHAREF, 0x80, kDirtyAlphaTest},
        {D3DRS_CULLMODE, D3DCULL_NONE, kDirtyCull},        {D3DRS_SHADEMODE, D3DSHADE_FLAT, kDirtyRaster},
        {D3DRS_COLORWRITEENABLE, 0x7, kDirtyRaster},       {D3DRS_TEXTUREFACTOR, 0x80808080, kDirtyStages},
        {D3DRS_LIGHTING, FALSE, 0},                        {D3DRS_AMBIENT, 0x00050505, 0},
        {D3DRS_FOGENABLE, TRUE, 0},                        {D3DRS_ZBIAS, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        seen.see(state, kDirtyAll);
        ASSERT_TRUE(state.setRenderState(c.state, c.value));
        EXPECT_EQ(seen.pending(state, kDirtyAll), c.marks);
        EXPECT_EQ(state.renderStates[c.state], c.value);  // kept even where GL does nothing with it
        seen.see(state, kDirtyAll);
        ASSERT_TRUE(state.setRenderState(c.state, c.value));
        EXPECT_EQ(seen.pending(state, kDirtyAll), 0u);
    }
    EXPECT_FALSE(state.setRenderState(kRenderStates, 1));

    // The sprite's bracket sets what the scene already had: no mark.
    seen.see(state, kDirtyAll);
    ASSERT_TRUE(state.setStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    ASSERT_TRUE(state.setStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT));
    EXPECT_EQ(seen.pending(state, kDirtyAll), 0u);
    ASSERT_TRUE(state.setStageState(0, D3DTSS_MAGFILTER, D3DTEXF_NONE));
    EXPECT_EQ(seen.pending(state, kDirtyAll), static_cast<unsigned>(kDirtyStages));
    EXPECT_FALSE(state.setStageState(kStages, D3DTSS_COLOROP, D3DTOP_MODULATE));
    EXPECT_FALSE(state.setStageState(0, kStageStates, 0));
}

TEST(DeviceState, TransformsMarkWhatReadsThem)
{
    DeviceState state(gameParameters());
    ChangeMarks seen;
    const D3DMATRIX m = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}}};
    struct Case {
        D3DTRANSFORMSTATETYPE which;
        unsigned marks;
    };
    const Case cases[] = {{D3DTS_WORLD, kDirtyWorldView},
                          {D3DTS_VIEW, kDirtyWorldView | kDirtyLights},
                          {D3DTS_PROJECTION, kDirtyProjection},
                          {static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 7), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        seen.see(state, kDirtyAll);
        ASSERT_TRUE(state.setTransform(c.which, m));
        EXPECT_EQ(seen.pending(state, kDirtyAll), c.marks);
        ASSERT_NE(state.transform(c.which), nullptr);
        EXPECT_EQ(state.transform(c.which)->_42, 2.0f);
    }
    EXPECT_FALSE(state.setTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 8), m));
    EXPECT_EQ(state.transform(static_cast<D3DTRANSFORMSTATETYPE>(1)), nullptr);
}

TEST(DeviceState, WorldViewIsWorldThenViewAndNormalsGoByItsInverseTranspose)
{
    DeviceState state(gameParameters());
    const D3DMATRIX world = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}};       // scale 2
    const D3DMATRIX view = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 15, 1}}};       // move 15 along z
    state.setTransform(D3DTS_WORLD, world);
    state.setTransform(D3DTS_VIEW, view);
    state.deriveWorldView();
    // A point at (1, 1, 1): scaled first, then moved.
    const float p[4] = {1, 1, 1, 1};
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * state.worldView[j] + p[1] * state.worldView[4 + j] + p[2] * state.worldView[8 + j] +
                 p[3] * state.worldView[12 + j];
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[2], 17.0f);
    EXPECT_FLOAT_EQ(state.normals[0], 0.5f);
    EXPECT_FLOAT_EQ(state.normals[4], 0.5f);
    EXPECT_FLOAT_EQ(state.normals[1], 0.0f);
}

TEST(DeviceState, LightsArePointOrDirectionalWithSoundNumbers)
{
    DeviceState state(gameParameters());
    ChangeMarks seen;
    ASSERT_TRUE(state.setLight(0, gameLight()));
    EXPECT_TRUE(state.lights[0].set);
    EXPECT_FALSE(state.lights[0].enabled);

    struct Case {
        const char* what;
        void (*change)(D3DLIGHT8&);
        bool accepted;
    };
    const Case cases[] = {
        {"spot light: not offered", [](D3DLIGHT8& l) { l.Type = D3DLIGHT_SPOT; }, false},
        {"unknown type", [](D3DLIGHT8& l) { l.Type = static_cast<D3DLIGHTTYPE>(9); }, false},
        {"negative range", [](D3DLIGHT8& l) { l.Range = -1.0f; }, false},
        {"range not a number", [](D3DLIGHT8& l) { l.Range = std::nanf(""); }, false},
        {"negative attenuation", [](D3DLIGHT8& l) { l.Attenuation2 = -0.5f; }, false},
        {"directional: range not read", [](D3DLIGHT8& l) {
             l.Type = D3DLIGHT_DIRECTIONAL;
             l.Range = -1.0f;
         }, true},
        {"range zero", [](D3DLIGHT8& l) { l.Range = 0.0f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DLIGHT8 light = gameLight();
        c.change(light);
        EXPECT_EQ(state.setLight(1, light), c.accepted);
    }
    EXPECT_FALSE(state.setLight(0x10000, gameLight()));

    // Enabling a slot never set gives the default light: white, directional, along +z.
    seen.see(state, kDirtyAll);
    ASSERT_TRUE(state.enableLight(5, true));
    EXPECT_EQ(seen.pending(state, kDirtyAll), static_cast<unsigned>(kDirtyLights));
    ASSERT_EQ(state.lights.size(), 6u);
    EXPECT_EQ(state.lights[5].light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(state.lights[5].light.Direction.z, 1.0f);
    EXPECT_EQ(state.lights[5].light.Diffuse.r, 1.0f);
    EXPECT_TRUE(state.lights[5].enabled);
    EXPECT_FALSE(state.lights[3].set);
}

TEST(DeviceState, ViewportsLieWithinTheBackBuffer)
{
    struct Case {
        D3DVIEWPORT8 viewport;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0, 744, 575, 0.0f, 1.0f}, true},    {{100, 50, 200, 100, 0.0f, 1.0f}, true},
        {{600, 0, 200, 100, 0.0f, 1.0f}, false}, {{0, 500, 10, 76, 0.0f, 1.0f}, false},
        {{0, 0, 0, 10, 0.0f, 1.0f}, false},      {{0, 0, 10, 10, 0.5f, 0.25f}, false},
        {{0, 0, 10, 10, -0.1f, 1.0f}, false},    {{0, 0, 10, 10, 0.0f, 1.5f}, false},
        {{0, 0, 10, 10, 0.5f, 0.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validViewport(c.viewport, 744, 575), c.valid)
            << c.viewport.X << "," << c.viewport.Y << " " << c.viewport.Width << "x" << c.viewport.Height;
}
