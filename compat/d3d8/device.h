// The device: its methods check their arguments and record into the state
// records (state.h); draws, clears and presents hand the records to the
// backend (backend.h), which applies what changed. Pre-transformed
// vertices are converted on the CPU (vertices.h). A lit draw is lit by GL's
// own lighting where that gives the platform's colours, and on the CPU
// otherwise (lighting.h), GL then drawing the lit colours.
#pragma once

#include "lighting.h"
#include "objects.h"
#include "state.h"
#include "vertices.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace d3d8gl {

class Backend;
struct DrawCall;

// The vertex streams a device keeps; a stream number past them is refused.
constexpr UINT kStreams = 16;

// What a draw lit by GL's own lighting hands the backend.
struct FixedLighting {
    const std::vector<ViewLight>* lights = nullptr;
    unsigned lightsVersion = 0;  // changes whenever the lights or VIEW do
    D3DMATERIAL8 material = {};
    D3DCOLOR ambient = 0;
    bool diffuseFromVertex = false;
    bool normalize = false;
};

class Device final : public compat::ComObject<IDirect3DDevice8, IID_IDirect3DDevice8> {
public:
    Device(Direct3D* parent, HWND window, std::unique_ptr<Backend> backend, const D3DPRESENT_PARAMETERS& parameters);
    ~Device() override;

    HRESULT GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertexIndices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;

    // For the resources: their GL objects go through it.
    Backend& backend() { return *m_backend; }
    // A resource going says so, by the interface pointer it was made as.
    void forget(const void* object) { m_made.erase(object); }

private:
    // The draw path, in the order a draw runs it: the CPU's work on the
    // vertices, then the backend.
    HRESULT draw(DrawCall& call);
    void lightDraw(DrawCall& call);
    void screenDraw(DrawCall& call);
    void releaseBindings();
    // Records what CreateTexture, CreateVertexBuffer and CreateIndexBuffer
    // made; false when there is no memory for it.
    bool noteMade(const void* object, D3DRESOURCETYPE type);
    template <class Buffer, class Interface, class... Args>
    HRESULT madeBuffer(D3DRESOURCETYPE type, Interface** out, Args... args);
    // The object as this device made it, or null for any other pointer:
    // one made elsewhere is never cast.
    template <class T, class Interface>
    T* ours(Interface* object, D3DRESOURCETYPE type) const
    {
        const auto found = m_made.find(static_cast<const void*>(object));
        return found != m_made.end() && found->second == type ? static_cast<T*>(object) : nullptr;
    }

    compat::ComPtr<Direct3D> m_parent;
    HWND m_window;
    D3DPRESENT_PARAMETERS m_parameters;
    std::unique_ptr<Backend> m_backend;
    bool m_inScene = false;

    // Declared before the slots: the resources they free still forget themselves here.
    std::unordered_map<const void*, D3DRESOURCETYPE> m_made;
    DeviceState m_state;
    // What the draw path has derived from the records (world-view, view lights).
    ChangeMarks m_seen;
    Binding<Texture> m_textures[kStages];
    Binding<VertexBuffer> m_streams[kStreams];
    UINT m_streamStrides[kStreams] = {};
    Binding<IndexBuffer> m_indices;
    UINT m_baseVertexIndex = 0;
    Binding<Surface> m_backBuffer;
    DWORD m_vertexShader = 0;
    VertexLayout m_layout;
    bool m_layoutValid = false;

    // The lights in view space, made again when a light or VIEW changes.
    std::vector<ViewLight> m_viewLights;
    unsigned m_lightsVersion = 0;
    FixedLighting m_fixedLighting;
    // Scratch arrays of the draw path; they grow, never shrink.
    std::vector<DWORD> m_colours;
    std::vector<DWORD> m_speculars;
    std::vector<float> m_screen;
};

}  // namespace d3d8gl
