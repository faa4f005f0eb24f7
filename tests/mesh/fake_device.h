// The shared in-memory device (memory-backed buffers) with textures and a
// log of the calls a mesh draw makes. The logged calls only log: the stage
// keeps no texture and the vertex format reads back as 0.
#pragma once

#include "fake_device_base.h"

#include <vector>

namespace fake {

class Texture final : public Counted<IDirect3DTexture8> {
public:
    Texture(IDirect3DDevice8* d, UINT w, UINT h, UINT levels, D3DFORMAT f) : device(d), format(f)
    {
        for (UINT i = 0; i < levels; ++i) {
            sizes.push_back({w, h});
            pixels.emplace_back(size_t(w) * h);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    HRESULT GetDevice(IDirect3DDevice8** out) override
    {
        *out = device;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(sizes.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= sizes.size())
            return D3DERR_INVALIDCALL;
        *desc = {};
        desc->Format = format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Width = sizes[level].first;
        desc->Height = sizes[level].second;
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* rect, const RECT*, DWORD) override
    {
        if (level >= sizes.size())
            return D3DERR_INVALIDCALL;
        rect->Pitch = INT(sizes[level].first * 4);
        rect->pBits = pixels[level].data();
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }
    IDirect3DDevice8* device;
    D3DFORMAT format;
    std::vector<std::pair<UINT, UINT>> sizes;
    std::vector<std::vector<DWORD>> pixels;
};

enum class Op { SetTransform, SetMaterial, SetTexture, SetVertexShader, SetStreamSource, SetIndices, DrawIndexed };

struct Call {
    Op op;
    D3DMATRIX matrix{};
    D3DMATERIAL8 material{};
    IDirect3DBaseTexture8* texture = nullptr;
    DWORD stage = 0;
    DWORD value = 0;  // transform state, shader handle or stride
    const void* buffer = nullptr;
    UINT minIndex = 0, numVertices = 0, startIndex = 0, primitives = 0;
};

class Device final : public DeviceBase {
public:
    ~Device() override = default;
    std::vector<Call> calls;

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT f, D3DPOOL, IDirect3DTexture8** out) override
    {
        auto* t = new Texture(this, w, h, levels ? levels : 1, f);
        t->live = &live;
        ++live;
        *out = t;
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        Call c{Op::SetTransform};
        c.value = DWORD(state);
        c.matrix = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* m) override
    {
        Call c{Op::SetMaterial};
        c.material = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override
    {
        Call c{Op::SetTexture};
        c.stage = stage;
        c.texture = t;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitives) override
    {
        Call c{Op::DrawIndexed};
        c.value = DWORD(type);
        c.minIndex = minIndex;
        c.numVertices = numVertices;
        c.startIndex = startIndex;
        c.primitives = primitives;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        Call c{Op::SetVertexShader};
        c.value = handle;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* b, UINT stride) override
    {
        Call c{Op::SetStreamSource};
        c.buffer = b;
        c.value = stride;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* b, UINT) override
    {
        Call c{Op::SetIndices};
        c.buffer = b;
        calls.push_back(c);
        return D3D_OK;
    }
};

}  // namespace fake
