// The device state a 2D draw sets, saved and put back: a caller's table of
// render and texture stage states, its vertex format, and the stage-0 texture.
// One object serves one bracket at a time; apply and restore go in pairs.
#pragma once

#include <d3d8.h>

#include <array>
#include <span>
#include <vector>

namespace compat_d3dx8 {

// Pixel centres lie on whole screen coordinates, so the top left corner of
// pixel (x, y) is at (x - 0.5, y - 0.5) ("Directly Mapping Texels to
// Pixels"). Quads meant to put one texel on each pixel have their corners
// there: each pixel then samples a texel's centre, and no pixel centre lies
// on an edge, whatever way a device breaks such ties.
constexpr float kPixelCorner = -0.5f;

struct RenderValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct StageValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

// What every 2D draw of the library (sprites, text) draws with: screen
// vertices with a colour and one texture, no depth at all (the game draws its
// background before the models with the depth buffer on), no lighting, fog,
// stencil or culling, solid fill, blending by the source's alpha, and stage 0
// modulating texture by diffuse, clamped and point-sampled without mips,
// stage 1 off.
inline constexpr DWORD kScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
inline constexpr std::array<RenderValue, 12> kScreenRenderStates = {{
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_ALPHATESTENABLE, FALSE},
}};
inline constexpr std::array<StageValue, 15> kScreenStageStates = {{
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
}};

// The same, testing alpha: a texel of alpha 0 (a sprite's keyed colour) is
// not drawn at all.
constexpr std::array<RenderValue, 14> testingAlpha(const std::array<RenderValue, 12>& states)
{
    std::array<RenderValue, 14> tested{};
    for (std::size_t i = 0; i < states.size(); ++i)
        tested[i] = states[i].state == D3DRS_ALPHATESTENABLE ? RenderValue{D3DRS_ALPHATESTENABLE, TRUE} : states[i];
    tested[12] = {D3DRS_ALPHAREF, 0};
    tested[13] = {D3DRS_ALPHAFUNC, D3DCMP_GREATER};
    return tested;
}
inline constexpr std::array<RenderValue, 14> kScreenRenderStatesTestingAlpha = testingAlpha(kScreenRenderStates);

struct ScreenStateTable {
    std::span<const RenderValue> render;
    std::span<const StageValue> stages;
    DWORD vertexShader;
    // Touch only what differs from the device's value (and nothing the device
    // cannot report); otherwise every entry is set and every readable one put back.
    bool onlyChanges;
};

class ScreenState {
public:
    explicit ScreenState(const ScreenStateTable& table);

    // Saves what the table names (and the stage-0 texture), then sets the table.
    void apply(IDirect3DDevice8* device);
    // Puts back what apply changed, in reverse order, and drops the texture
    // reference the save took.
    void restore(IDirect3DDevice8* device);

private:
    struct Saved {
        DWORD value = 0;
        bool restore = false;
    };

    ScreenStateTable table_;
    std::vector<Saved> render_;
    std::vector<Saved> stages_;
    Saved shader_;
    IDirect3DBaseTexture8* texture_ = nullptr;
    bool textureSaved_ = false;
};

} // namespace compat_d3dx8
