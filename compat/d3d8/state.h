// The device's state as plain records, as Direct3D sees it: render and
// texture stage states, transforms, the viewport, the material and the
// lights, with a change count for each group of GL state that a change
// touches. The device's methods validate and write here; each reader (the
// draw path, the backend) keeps what it has taken in of the counts and, at
// its next draw or clear, applies the groups that changed since. No GL here.
#pragma once

#include <d3d8.h>

#include "lighting.h"

#include <vector>

namespace d3d8gl {

constexpr DWORD kStages = 8;
constexpr DWORD kStageStates = 32;
constexpr DWORD kRenderStates = 256;

// Groups of GL state, marked when a recorded value in them changes.
enum Dirty : unsigned {
    kDirtyDepth = 1u << 0,        // ZENABLE, ZWRITEENABLE, ZFUNC
    kDirtyBlend = 1u << 1,        // ALPHABLENDENABLE, SRCBLEND, DESTBLEND, BLENDOP
    kDirtyAlphaTest = 1u << 2,    // ALPHATESTENABLE, ALPHAREF, ALPHAFUNC
    kDirtyCull = 1u << 3,         // CULLMODE
    kDirtyRaster = 1u << 4,       // SHADEMODE, FILLMODE, DITHERENABLE, COLORWRITEENABLE
    kDirtyStages = 1u << 5,       // texture stage states, bound textures, TEXTUREFACTOR
    kDirtyViewport = 1u << 6,
    kDirtyWorldView = 1u << 7,    // WORLD or VIEW
    kDirtyProjection = 1u << 8,
    kDirtyLights = 1u << 9,       // a light, its enabling, or VIEW
    kDirtyAll = (1u << 10) - 1,
};
constexpr unsigned kDirtyGroups = 10;

struct DeviceState {
    DWORD renderStates[kRenderStates] = {};
    DWORD stageStates[kStages][kStageStates] = {};
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATRIX textureTransforms[8];
    D3DVIEWPORT8 viewport = {};
    D3DMATERIAL8 material = {};
    std::vector<LightSlot> lights;
    // How many times each group has changed. The records never forget a
    // change: each reader (the draw path, the backend) keeps what it has
    // taken in (ChangeMarks).
    unsigned changes[kDirtyGroups] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // World then view, and its normal matrix: derived at a draw whose
    // WORLD or VIEW changed (deriveWorldView), before the backend reads them.
    float worldView[16] = {};
    float normals[9] = {};

    // The platform's defaults for a device with these present parameters.
    explicit DeviceState(const D3DPRESENT_PARAMETERS& parameters);

    // Record a value; false for a state outside the table. A value equal
    // to the one held marks nothing.
    bool setRenderState(DWORD state, DWORD value);
    bool setStageState(DWORD stage, DWORD type, DWORD value);
    bool setTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX& matrix);
    const D3DMATRIX* transform(D3DTRANSFORMSTATETYPE which) const;
    bool setLight(DWORD index, const D3DLIGHT8& light);
    bool enableLight(DWORD index, bool enable);
    void deriveWorldView();
    // The groups changed.
    void mark(unsigned groups);
};

// What one reader of the records has taken in of their changes.
class ChangeMarks {
public:
    // The groups among `groups` that changed since this reader last saw them.
    unsigned pending(const DeviceState& state, unsigned groups) const;
    // The groups taken in as they stand.
    void see(const DeviceState& state, unsigned groups);

private:
    unsigned m_seen[kDirtyGroups] = {};
};

// The groups a render state belongs to; 0 for one only the draw path reads
// (lighting) or one with nothing to do in GL.
unsigned dirtyForRenderState(DWORD state);
// Logs the render states and values the device does not carry out (fog,
// depth bias, stencil and the like): they are kept and read back, no more.
void noteUnsupportedRenderState(DWORD state, DWORD value);
// Point and directional lights with sound numbers; spot lights are not offered.
bool validLight(const D3DLIGHT8& light);
bool validViewport(const D3DVIEWPORT8& viewport, UINT backBufferWidth, UINT backBufferHeight);

}  // namespace d3d8gl
