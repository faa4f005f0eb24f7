// A device that keeps everything in memory and records what is asked of it,
// so the texture loader and the sprite can be checked without a display.
// Textures are real (levels, lock, pitch); drawing only records vertices.
#pragma once

#include <d3d8.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace picture_test {

class FakeDevice;

class FakeTexture final : public IDirect3DTexture8 {
public:
    struct LevelData {
        UINT width, height;
        std::vector<DWORD> texels; // pitch padded, see kPad
    };
    // A pitch wider than the row catches writers that ignore it.
    static constexpr UINT kPad = 3;

    FakeTexture(FakeDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    DWORD texel(UINT level, UINT x, UINT y) const { return levels[level].texels[y * (levels[level].width + kPad) + x]; }

    FakeDevice* owner;
    ULONG references = 1;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<LevelData> levels;
    std::vector<bool> locked;

private:
    ~FakeTexture() = default;
};

struct DrawCall {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    UINT stride;
    std::vector<std::uint8_t> vertices;
    std::map<DWORD, DWORD> renderStates;   // at the time of the draw
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    IDirect3DBaseTexture8* texture;
    DWORD vertexShader;
};

class FakeDevice final : public IDirect3DDevice8 {
public:
    FakeDevice();

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; } // lives on the test's stack

    HRESULT GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override { return E_NOTIMPL; }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override { return E_NOTIMPL; }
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

    // Every render state and stage-0/1 state with a value, as a snapshot.
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;
    IDirect3DBaseTexture8* boundTexture = nullptr;
    DWORD vertexShader = 0;
    std::vector<DrawCall> draws;

    ULONG references = 1;
    int texturesCreated = 0;
    int texturesAlive = 0;
    bool roundToPowerOfTwo = false; // act as a device that wants power-of-two sizes
    bool failCreateTexture = false;
    std::vector<D3DFORMAT> formatsAsked;
};

} // namespace picture_test
