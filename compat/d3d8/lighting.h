// Direct3D's fixed-function lighting, per vertex on the CPU, for the draws
// GL's own lighting would not give the platform's colours (a vertex beyond a
// point light's Range, specular; fixedFunctionMatches decides): point and
// directional lights, attenuation, the
// material's colour sources, specular when enabled. Spot lights are not
// offered (SetLight refuses them). No GL here; the result is one colour,
// and one specular colour, per vertex.
#pragma once

#include <d3d8.h>

#include "vertices.h"

#include <vector>

namespace d3d8gl {

struct LightSlot {
    D3DLIGHT8 light;
    bool set;
    bool enabled;
};

// A light ready for the per-vertex equation, in view space.
struct ViewLight {
    bool directional;
    float position[3];
    float direction[3];  // towards the light, normalised (directional)
    float diffuse[3];
    float specular[3];
    float ambient[3];
    float range;
    float attenuation[3];
};

// The enabled lights of the slots, moved into view space.
std::vector<ViewLight> viewLights(const std::vector<LightSlot>& lights, const D3DMATRIX& view);

// What the equation reads besides the lights: the render states, the
// material and the world-view transform of the draw.
struct LightingInputs {
    const VertexLayout* layout = nullptr;
    D3DMATERIAL8 material = {};
    D3DCOLOR globalAmbient = 0;  // D3DRS_AMBIENT
    bool specular = false;       // D3DRS_SPECULARENABLE
    bool colourVertex = true;    // D3DRS_COLORVERTEX
    bool normalizeNormals = false;
    bool localViewer = true;
    DWORD diffuseSource = D3DMCS_COLOR1;
    DWORD ambientSource = D3DMCS_MATERIAL;
    DWORD specularSource = D3DMCS_COLOR2;
    DWORD emissiveSource = D3DMCS_MATERIAL;
    float worldView[16] = {};    // row vectors, row-major
    float normals[9] = {};       // normalMatrix(worldView)
};

// Whether GL's own fixed-function lighting gives the equation's colours
// for this draw, so the CPU need not: no specular, at most 8 lights, a
// normal in every vertex, ambient and emissive from the material, the
// diffuse from the material or the vertex's first colour, a constant
// attenuation above 0, and every vertex (inside `bound`, in model space)
// within each point light's Range, which GL does not know.
bool fixedFunctionMatches(const LightingInputs& inputs, const std::vector<ViewLight>& lights, const Bound& bound);
// The vertex colour that feeds the diffuse, under fixedFunctionMatches: true for the
// vertex's first colour, false for the material.
bool diffuseFromVertex(const LightingInputs& inputs);

// Colour = Emissive + Ambient * (global + sum of light ambients) + sum of
// Diffuse * light * N.L, each light times its attenuation, and nothing
// from a point light farther than its Range. Specular (when enabled) goes
// to `speculars`, added after the stages. Writes entries first .. first +
// count - 1 of `colours` (and of `speculars` when specular is on).
void lightVertices(const LightingInputs& inputs, const std::vector<ViewLight>& lights, const BYTE* vertices,
                   UINT stride, UINT first, UINT count, DWORD* colours, DWORD* speculars);

}  // namespace d3d8gl
