// The in-memory device the unit-test fakes share: render and stage states,
// the vertex format and the stage-0 binding kept as plain values, every
// screen-space draw recorded, memory-backed textures and buffers, and a
// reference count. Drawing draws nothing here; each fake makes its textures.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace fake {

// One DrawPrimitiveUP as the device saw it.
struct DrawCall {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    UINT stride;
    std::vector<std::uint8_t> vertices;
    std::map<DWORD, DWORD> renderStates; // at the time of the draw
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    IDirect3DBaseTexture8* texture;
    DWORD vertexShader;
};

// QueryInterface and a count of references; the last release deletes the
// object and takes it off the device's count of live objects.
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

// A buffer's memory, zeroed as a vector's would be, but by calloc: a large
// one then comes as fresh pages the system clears as they are first written,
// as a device's memory comes, rather than cleared once more beforehand.
class ZeroedBytes {
public:
    explicit ZeroedBytes(std::size_t n) : p_(static_cast<BYTE*>(std::calloc(n ? n : 1, 1))), n_(n)
    {
        if (!p_)
            throw std::bad_alloc();
    }
    ~ZeroedBytes() { std::free(p_); }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    BYTE* data() { return p_; }
    std::size_t size() const { return n_; }

private:
    BYTE* p_;
    std::size_t n_;
};

template <class Interface, D3DRESOURCETYPE kType>
class Buffer : public Counted<Interface> {
public:
    Buffer(IDirect3DDevice8* d, UINT size, DWORD u, D3DPOOL p) : device(d), bytes(size), usage(u), pool(p) {}
    HRESULT GetDevice(IDirect3DDevice8** out) override
    {
        device->AddRef();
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
    ZeroedBytes bytes;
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

class DeviceBase;

// A texture in memory: levels of texels, each row followed by `pad` unused
// texels in the pitch (a writer that ignores the pitch shows). Alive ones are
// counted at `live`; the last release unbinds it from a stage that keeps no
// reference.
class Texture : public IDirect3DTexture8 {
public:
    struct Level {
        UINT width, height;
        std::vector<DWORD> texels; // pitch padded
    };
    struct Options {
        UINT pad = 0;
        DWORD fill = 0;            // what unwritten texels hold
        bool holdDevice = false;   // keep a device reference, as the real platform's resources do
        bool strictLocks = false;  // a sub-rectangle, a second lock or a stray unlock fails
    };

    // `levels` sizes, halving from width by height (never below 1).
    Texture(DeviceBase* device, int* live, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool, const Options& options);

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface8**) override { return E_NOTIMPL; }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    UINT pitch(UINT level) const { return levels[level].width + options.pad; }
    DWORD texel(UINT level, UINT x, UINT y) const { return levels[level].texels[y * pitch(level) + x]; }

    DeviceBase* owner;
    int* live;
    ULONG references = 1;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    Options options;
    std::vector<Level> levels;
    std::vector<bool> locked;

protected:
    virtual ~Texture() = default;
};

// Everything succeeds and does nothing unless said otherwise; reading back a
// transform, viewport, material or light is not offered. CreateTexture is
// left to each fake.
class DeviceBase : public IDirect3DDevice8 {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Lives where the test put it; a fake that owns itself deletes at zero.
    ULONG Release() override { return --refs; }

    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    // The largest texture sides are maxTextureSide; nothing else is said.
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override
    {
        *caps = D3DCAPS8{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->MaxTextureWidth = caps->MaxTextureHeight = maxTextureSide;
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** out) override;
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT SetViewport(const D3DVIEWPORT8*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT8*) override { return E_NOTIMPL; }
    HRESULT SetMaterial(const D3DMATERIAL8*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL8*) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT8*) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
    // Records the call with a copy of its vertices and the states in force.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        vertexShader = handle;
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD* handle) override
    {
        *handle = vertexShader;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override { return D3D_OK; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
    HRESULT GetIndices(IDirect3DIndexBuffer8**, UINT*) override { return E_NOTIMPL; }
    HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override { return E_NOTIMPL; }
    HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_NOTIMPL; }
    HRESULT GetFrontBuffer(IDirect3DSurface8*) override { return E_NOTIMPL; }

    // The latest draw, or an empty one (no texture, no states) before any.
    DrawCall& lastDraw();

    ULONG refs = 1;
    // Every render state and stage state with a value; unset ones read as 0.
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    // Stage 0 only. The stage keeps its texture alive by a reference of its
    // own (the platform keeps a bound texture alive without showing it in the
    // count; the code under test reads no count of a bound texture), unless
    // weakBindings: then the stage keeps none, a harsher device for code
    // that must not lean on the binding to keep a texture alive.
    IDirect3DBaseTexture8* boundTexture = nullptr;
    bool weakBindings = false;
    DWORD vertexShader = 0;
    std::vector<DrawCall> draws;
    // Buffers the device made that are still alive (a fake may count its
    // textures here too); 0 once all are released.
    int live = 0;
    bool failBuffers = false; // buffers run out of memory
    DWORD maxTextureSide = 8192;

protected:
    virtual ~DeviceBase() = default;

private:
    DrawCall noDraw_{};
};

} // namespace fake
