// The shared in-memory device (memory-backed textures and buffers) with a
// log of the calls a mesh draw makes. The logged calls only log: the stage
// keeps no texture and the vertex format reads back as 0.
#pragma once

#include "fake_device_base.h"

#include <vector>

namespace fake {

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

    // Plain textures, counted with the buffers; one level when asked for 0.
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                          IDirect3DTexture8** out) override
    {
        *out = new Texture(this, &live, w, h, levels ? levels : 1, usage, f, pool, Texture::Options{});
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
