// A recording stand-in for the Direct3D 8 device: memory-backed vertex and
// index buffers and textures, and a log of the calls a mesh draw makes.
// Everything else succeeds and does nothing.
#pragma once

#include <d3d8.h>

#include <cstring>
#include <vector>

namespace fake {

template <class Interface>
class Counted : public Interface {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG r = --refs;
        if (r == 0) {
            --*live;
            delete this;
        }
        return r;
    }
    ULONG refs = 1;
    int* live = nullptr;

protected:
    virtual ~Counted() = default;
};

template <class Interface, D3DRESOURCETYPE kType>
class Buffer : public Counted<Interface> {
public:
    Buffer(IDirect3DDevice8* d, UINT size, DWORD u, D3DPOOL p) : device(d), bytes(size), usage(u), pool(p) {}
    HRESULT GetDevice(IDirect3DDevice8** out) override
    {
        *out = device;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return kType; }
    HRESULT Lock(UINT offset, UINT, BYTE** data, DWORD) override
    {
        if (locked || offset > bytes.size())
            return D3DERR_INVALIDCALL;
        locked = true;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked)
            return D3DERR_INVALIDCALL;
        locked = false;
        return D3D_OK;
    }
    IDirect3DDevice8* device;
    std::vector<BYTE> bytes;
    DWORD usage;
    D3DPOOL pool;
    bool locked = false;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER> {
public:
    VertexBuffer(IDirect3DDevice8* d, UINT size, DWORD u, DWORD f, D3DPOOL p) : Buffer(d, size, u, p), fvf(f) {}
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvf};
        return D3D_OK;
    }
    DWORD fvf;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8, D3DRTYPE_INDEXBUFFER> {
public:
    IndexBuffer(IDirect3DDevice8* d, UINT size, DWORD u, D3DFORMAT f, D3DPOOL p) : Buffer(d, size, u, p), format(f) {}
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        *desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(bytes.size())};
        return D3D_OK;
    }
    D3DFORMAT format;
};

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

class Device final : public IDirect3DDevice8 {
public:
    ~Device() = default;
    // Objects the device made that are still alive; 0 once all are released.
    int live = 0;
    ULONG refs = 1;
    std::vector<Call> calls;
    bool failBuffers = false;

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    HRESULT GetDirect3D(IDirect3D8** d) override
    {
        *d = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT f, D3DPOOL, IDirect3DTexture8** out) override
    {
        auto* t = new Texture(this, w, h, levels ? levels : 1, f);
        t->live = &live;
        ++live;
        *out = t;
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override
    {
        if (failBuffers)
            return D3DERR_OUTOFVIDEOMEMORY;
        auto* b = new VertexBuffer(this, length, usage, fvf, pool);
        b->live = &live;
        ++live;
        *out = b;
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** out) override
    {
        if (failBuffers)
            return D3DERR_OUTOFVIDEOMEMORY;
        auto* b = new IndexBuffer(this, length, usage, format, pool);
        b->live = &live;
        ++live;
        *out = b;
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        Call c{Op::SetTransform};
        c.value = DWORD(state);
        c.matrix = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return D3D_OK; }
    HRESULT SetMaterial(const D3DMATERIAL8* m) override
    {
        Call c{Op::SetMaterial};
        c.material = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL8*) override { return D3D_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture8** t) override
    {
        *t = nullptr;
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
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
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
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override
    {
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        Call c{Op::SetVertexShader};
        c.value = handle;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD* h) override
    {
        *h = 0;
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
