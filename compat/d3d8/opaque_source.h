// What a draw's fragments are known to be before they reach the blend:
// opaque everywhere, and perhaps the bound texel's colour itself. Where
// they are, a source-alpha blend is a plain write and an alpha test that
// keeps alpha 1 keeps everything, so the backend asks GL for neither:
// llvmpipe then neither reads the target nor tests each pixel, and the
// pixels are the same. Plain arithmetic on the state records, no GL.
#pragma once

#include <d3d8.h>

namespace d3d8gl {

// What a draw's vertex colours are: every alpha 0xFF, and every colour
// opaque white (a draw without colours counts as white).
struct VertexColours {
    bool opaque = false;
    bool white = false;
};
// Of `count` colours `stride` bytes apart.
VertexColours vertexColours(const BYTE* first, UINT stride, UINT count);

struct SourceFacts {
    bool opaque = false;       // every fragment's alpha is 1
    bool texelColour = false;  // and its colour is stage 0's texel, unchanged
};

// `stage0` and `stage1` are the stages' states; `textured0` and
// `textured1` whether a texture is bound there; `textureOpaque` whether
// stage 0's texture samples as alpha 1 everywhere; `specular` whether a
// specular colour is added after the stages.
struct SourceInputs {
    const DWORD* stage0 = nullptr;
    const DWORD* stage1 = nullptr;
    bool textured0 = false;
    bool textured1 = false;
    bool textureOpaque = false;
    VertexColours diffuse;
    D3DCOLOR textureFactor = 0;
    bool specular = false;
};
SourceFacts sourceFacts(const SourceInputs& in);

// Whether the blend states write an opaque source as it is.
bool blendWritesOpaqueSource(const DWORD* renderStates);
// Whether the alpha test states keep a fragment of alpha 1.
bool alphaTestKeepsOpaque(const DWORD* renderStates);

}  // namespace d3d8gl
