// The state records' defaults, their setters and what a change marks, and
// the validation of lights and viewports.
#include "state.h"

#include "objects.h"

#include <cmath>
#include <cstring>

namespace d3d8gl {

namespace {

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

DWORD asDword(float f)
{
    DWORD value;
    std::memcpy(&value, &f, sizeof(value));
    return value;
}

void setDefaultRenderStates(DWORD* rs, const D3DPRESENT_PARAMETERS& parameters)
{
    rs[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_DITHERENABLE] = FALSE;
    rs[D3DRS_ALPHABLENDENABLE] = FALSE;
    rs[D3DRS_FOGENABLE] = FALSE;
    rs[D3DRS_SPECULARENABLE] = FALSE;
    rs[D3DRS_FOGCOLOR] = 0;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    rs[D3DRS_FOGSTART] = asDword(0.0f);
    rs[D3DRS_FOGEND] = asDword(1.0f);
    rs[D3DRS_FOGDENSITY] = asDword(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_NORMALIZENORMALS] = FALSE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = 1;  // D3DBLENDOP_ADD
}

void setDefaultStageStates(DWORD stage, DWORD* ts)
{
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = stage;
    ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    ts[D3DTSS_BORDERCOLOR] = 0;
    ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    ts[D3DTSS_MIPMAPLODBIAS] = 0;
    ts[D3DTSS_MAXMIPLEVEL] = 0;
    ts[D3DTSS_MAXANISOTROPY] = 1;
    ts[D3DTSS_TEXTURETRANSFORMFLAGS] = 0;
}

}  // namespace

DeviceState::DeviceState(const D3DPRESENT_PARAMETERS& parameters)
    : world(kIdentity), view(kIdentity), projection(kIdentity)
{
    for (D3DMATRIX& m : textureTransforms)
        m = kIdentity;
    viewport = {0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
    setDefaultRenderStates(renderStates, parameters);
    for (DWORD s = 0; s < kStages; ++s)
        setDefaultStageStates(s, stageStates[s]);
}

bool DeviceState::setRenderState(DWORD state, DWORD value)
{
    if (state >= kRenderStates)
        return false;
    if (renderStates[state] == value)
        return true;
    renderStates[state] = value;
    mark(dirtyForRenderState(state));
    noteUnsupportedRenderState(state, value);
    return true;
}

bool DeviceState::setStageState(DWORD stage, DWORD type, DWORD value)
{
    if (stage >= kStages || type >= kStageStates)
        return false;
    if (stageStates[stage][type] == value)
        return true;
    if (type == D3DTSS_TEXTURETRANSFORMFLAGS && value != 0)
        logUnhandled("texture transform flags", value);
    if (type == D3DTSS_TEXCOORDINDEX && (value & 0xFFFF0000u) != 0)
        logUnhandled("texture coordinate generation", value);
    if ((type == D3DTSS_MIPMAPLODBIAS || type == D3DTSS_MAXMIPLEVEL) && value != 0)
        logUnhandled("texture stage state (set, not applied)", type);
    stageStates[stage][type] = value;
    mark(kDirtyStages);
    return true;
}

bool DeviceState::setTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX& matrix)
{
    switch (which) {
    case D3DTS_WORLD:
        world = matrix;
        mark(kDirtyWorldView);
        return true;
    case D3DTS_VIEW:
        view = matrix;
        mark(kDirtyWorldView | kDirtyLights);
        return true;
    case D3DTS_PROJECTION:
        projection = matrix;
        mark(kDirtyProjection);
        return true;
    default:
        if (which >= D3DTS_TEXTURE0 && which < D3DTS_TEXTURE0 + 8) {
            textureTransforms[which - D3DTS_TEXTURE0] = matrix;  // kept; no texture transforms are applied
            return true;
        }
        return false;
    }
}

const D3DMATRIX* DeviceState::transform(D3DTRANSFORMSTATETYPE which) const
{
    switch (which) {
    case D3DTS_WORLD: return &world;
    case D3DTS_VIEW: return &view;
    case D3DTS_PROJECTION: return &projection;
    default:
        if (which >= D3DTS_TEXTURE0 && which < D3DTS_TEXTURE0 + 8)
            return &textureTransforms[which - D3DTS_TEXTURE0];
        return nullptr;
    }
}

bool DeviceState::setLight(DWORD index, const D3DLIGHT8& light)
{
    if (index > 0xFFFF || !validLight(light))
        return false;
    if (index >= lights.size())
        lights.resize(index + 1, LightSlot{});
    lights[index].light = light;
    lights[index].set = true;
    mark(kDirtyLights);
    return true;
}

bool DeviceState::enableLight(DWORD index, bool enable)
{
    if (index > 0xFFFF)
        return false;
    if (index >= lights.size())
        lights.resize(index + 1, LightSlot{});
    LightSlot& slot = lights[index];
    if (!slot.set) {
        // Enabling a light never set gives the platform's default light:
        // white, directional, pointing along +z.
        slot.light = D3DLIGHT8{};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        slot.set = true;
    }
    slot.enabled = enable;
    mark(kDirtyLights);
    return true;
}

void DeviceState::deriveWorldView()
{
    const D3DMATRIX m = multiply(world, view);
    std::memcpy(worldView, &m.m[0][0], sizeof(worldView));
    normalMatrix(m, normals);
}

unsigned dirtyForRenderState(DWORD state)
{
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: return kDirtyDepth;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP: return kDirtyBlend;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC: return kDirtyAlphaTest;
    case D3DRS_CULLMODE: return kDirtyCull;
    case D3DRS_SHADEMODE:
    case D3DRS_FILLMODE:
    case D3DRS_DITHERENABLE:
    case D3DRS_COLORWRITEENABLE: return kDirtyRaster;
    case D3DRS_TEXTUREFACTOR: return kDirtyStages;
    default: return 0;
    }
}

void noteUnsupportedRenderState(DWORD state, DWORD value)
{
    switch (state) {
    case D3DRS_FOGENABLE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_STENCILENABLE:
        if (value)
            logUnhandled("render state (enabled)", state);
        break;
    case D3DRS_ZBIAS:
        if (value)
            logUnhandled("render state (non-zero)", state);
        break;
    default:
        if (dirtyForRenderState(state) == 0 && state != D3DRS_LIGHTING && state != D3DRS_AMBIENT &&
            state != D3DRS_SPECULARENABLE && state != D3DRS_NORMALIZENORMALS && state != D3DRS_COLORVERTEX &&
            state != D3DRS_LOCALVIEWER && state != D3DRS_DIFFUSEMATERIALSOURCE &&
            state != D3DRS_SPECULARMATERIALSOURCE && state != D3DRS_AMBIENTMATERIALSOURCE &&
            state != D3DRS_EMISSIVEMATERIALSOURCE && state != D3DRS_CLIPPING && state != D3DRS_LASTPIXEL &&
            state != D3DRS_FOGCOLOR && state != D3DRS_FOGTABLEMODE && state != D3DRS_FOGVERTEXMODE &&
            state != D3DRS_FOGSTART && state != D3DRS_FOGEND && state != D3DRS_FOGDENSITY)
            logUnhandled("render state", state);
        break;
    }
}

bool validLight(const D3DLIGHT8& light)
{
    if (light.Type == D3DLIGHT_SPOT) {
        logUnhandled("light type", light.Type);
        return false;
    }
    if (light.Type != D3DLIGHT_POINT && light.Type != D3DLIGHT_DIRECTIONAL)
        return false;
    if (light.Type == D3DLIGHT_POINT && (!(light.Range >= 0.0f) || !std::isfinite(light.Range)))
        return false;
    if (light.Attenuation0 < 0.0f || light.Attenuation1 < 0.0f || light.Attenuation2 < 0.0f)
        return false;
    return true;
}

bool validViewport(const D3DVIEWPORT8& viewport, UINT backBufferWidth, UINT backBufferHeight)
{
    return viewport.Width != 0 && viewport.Height != 0 && viewport.X + viewport.Width <= backBufferWidth &&
           viewport.Y + viewport.Height <= backBufferHeight && viewport.MinZ >= 0.0f && viewport.MaxZ <= 1.0f &&
           viewport.MinZ <= viewport.MaxZ;
}

void DeviceState::mark(unsigned groups)
{
    for (unsigned g = 0; g < kDirtyGroups; ++g)
        if (groups & (1u << g))
            ++changes[g];
}

unsigned ChangeMarks::pending(const DeviceState& state, unsigned groups) const
{
    unsigned out = 0;
    for (unsigned g = 0; g < kDirtyGroups; ++g)
        if ((groups & (1u << g)) && m_seen[g] != state.changes[g])
            out |= 1u << g;
    return out;
}

void ChangeMarks::see(const DeviceState& state, unsigned groups)
{
    for (unsigned g = 0; g < kDirtyGroups; ++g)
        if (groups & (1u << g))
            m_seen[g] = state.changes[g];
}

}  // namespace d3d8gl
