// The device's backend as the front end sees it, with no GL in sight: it
// owns the GL context it makes on the device's window and every GL object,
// applies the state records to a draw, a clear or a present, and reads the
// presented frame back. The one backend there is, on OpenGL, is gl_backend.h.
#pragma once

#include "objects.h"
#include "state.h"
#include "vertices.h"

#include <d3d8.h>

#include <memory>

namespace d3d8gl {

struct FixedLighting;

// One draw as the device's draw path prepared it. Vertex i of the draw is
// at `vertices + i * stride` in memory and, when `buffer` is set, at
// `bufferOffset + i * stride` in that buffer; the draw reads vertices
// first .. first + count - 1, in order or by `indexCount` indices.
struct DrawCall {
    DWORD primitive = 0;
    const VertexLayout* layout = nullptr;
    const BYTE* vertices = nullptr;
    VertexBuffer* buffer = nullptr;
    size_t bufferOffset = 0;
    UINT stride = 0;
    UINT first = 0;
    UINT count = 0;
    // Indices: in `indexBuffer` at `indexOffset` when set, else at `indices`.
    const void* indices = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    size_t indexOffset = 0;
    bool wideIndices = false;
    UINT indexCount = 0;
    // Lit colours and speculars, indexed as the vertices; null where the
    // vertices' own colours (or opaque white) are drawn.
    const DWORD* colours = nullptr;
    const DWORD* speculars = nullptr;
    // Pre-transformed positions, four floats a vertex, indexed as the vertices.
    const float* screen = nullptr;
    // Set where GL lights the draw itself (fixedFunctionMatches); `colours` is null then.
    const FixedLighting* lighting = nullptr;
};

class Backend {
public:
    // The context on the window, current, and the backend over it; null when
    // the window layer cannot give the window one.
    static std::unique_ptr<Backend> create(HWND window, const D3DPRESENT_PARAMETERS& parameters);
    virtual ~Backend() = default;

    virtual HRESULT draw(const DeviceState& state, Texture* const* textures, const DrawCall& call) = 0;
    virtual HRESULT clear(const DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                          float z) = 0;
    // Shows the back buffer at once.
    virtual HRESULT present() = 0;
    // Starts drawing what has been asked so far (the end of a scene).
    virtual void submit() = 0;
    // The last presented frame, top row first, 0xFFRRGGBB.
    virtual HRESULT readFront(DWORD* pixels) = 0;

    // The backend's object of a new texture or buffer, its GL object made
    // when a draw first needs it; 0 when there is no room. Going, it takes
    // its GL object with it.
    virtual BackendHandle newTexture() = 0;
    virtual BackendHandle newBuffer() = 0;
    virtual void releaseTexture(BackendHandle handle) = 0;
    virtual void releaseBuffer(BackendHandle handle) = 0;
};

}  // namespace d3d8gl
