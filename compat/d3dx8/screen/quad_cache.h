// Screen-space vertices a sprite or font object draws again frame after
// frame (a still picture, a text that has not changed), drawn from a vertex
// buffer of the object's own instead of uploaded anew. Under the platform's
// d3d8 in Wine every DrawPrimitiveUP waits until the draws before it have
// been rasterised; a draw from a static buffer does not.
//
// Vertices seen the first time go through DrawPrimitiveUP and are kept as a
// hash alone: a picture that scrolls, or a font made for a single frame,
// costs no copy and no buffer. Seen again (same hash, format and
// primitive), they are put in a managed, write-only buffer made for them,
// and later draws whose bytes equal the copy kept beside it in full draw
// from that buffer. A buffer that cannot be made or filled leaves that draw
// to DrawPrimitiveUP. Managed buffers outlive a device reset: the owner's
// OnLostDevice and OnResetDevice have nothing to do for them.
#pragma once

#include <d3d8.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace compat_d3dx8 {

class QuadCache {
public:
    // Enough for what one object draws between two frames: the game's sprite
    // draws five quads a frame (two of them new each frame), its label three
    // texts. The least recently used entry makes room.
    static constexpr size_t kEntries = 8;

    QuadCache() = default;
    ~QuadCache();
    QuadCache(const QuadCache&) = delete;
    QuadCache& operator=(const QuadCache&) = delete;

    // What DrawPrimitiveUP(type, primitives, vertices, stride) draws, with
    // the vertex format fvf that the caller has set (and keeps set: the
    // cached draw does not set it again). Stream 0 is left unset either way,
    // as the platform leaves it after DrawPrimitiveUP.
    HRESULT draw(IDirect3DDevice8* device, DWORD fvf, D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                 UINT stride);

private:
    struct Entry {
        uint64_t lastUse = 0; // 0: empty
        uint64_t hash = 0;
        DWORD fvf = 0;
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT primitives = 0;
        UINT stride = 0;
        IDirect3DVertexBuffer8* buffer = nullptr; // made on the second sighting
        std::vector<unsigned char> bytes;         // the buffer's contents, to compare with
    };

    static void forget(Entry& entry);
    static bool fill(IDirect3DDevice8* device, Entry& entry, const void* vertices, size_t size);

    std::array<Entry, kEntries> entries_{};
    uint64_t clock_ = 0;
};

} // namespace compat_d3dx8
