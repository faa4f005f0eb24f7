// The device's state calls, scenes, Clear and Present, surfaces, streams and
// object creation. Each checks its arguments (bad ones get the invalid-call
// code), records, and leaves GL to the backend.
#include "device.h"

#include "backend.h"

#include "compat_seam.h"

#pragma weak compat_seam_devices_changed

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {

// The largest texture side CreateTexture takes, and GetDeviceCaps says.
constexpr UINT kMaxTextureSide = 8192;

// What CreateTexture and CreateImageSurface both ask of an image: a size
// from 1 to the largest side, and a format the device lays out in memory.
bool imageLayout(UINT width, UINT height, D3DFORMAT format, UINT& bytesPerTexel)
{
    return width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide &&
           d3d8gl::bytesPerPixel(format, bytesPerTexel);
}

}  // namespace

namespace d3d8gl {

Device::Device(Direct3D* parent, HWND window, std::unique_ptr<Backend> backend,
               const D3DPRESENT_PARAMETERS& parameters)
    : m_parent(parent), m_window(window), m_parameters(parameters), m_backend(std::move(backend)),
      m_state(parameters)
{
    if (compat_seam_devices_changed)
        compat_seam_devices_changed(+1);
}

Device::~Device()
{
    releaseBindings();
    if (compat_seam_devices_changed)
        compat_seam_devices_changed(-1);
}

bool Device::noteMade(const void* object, D3DRESOURCETYPE type)
{
    try {
        m_made.emplace(object, type);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The slots let go first, while the backend can still free what they held.
void Device::releaseBindings()
{
    for (Binding<Texture>& t : m_textures)
        t.reset(nullptr);
    for (Binding<VertexBuffer>& s : m_streams)
        s.reset(nullptr);
    m_indices.reset(nullptr);
    m_backBuffer.reset(nullptr);
}

HRESULT Device::GetDirect3D(IDirect3D8** direct3d)
{
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    *direct3d = m_parent.share();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = D3DCAPS8{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps->MaxTextureWidth = kMaxTextureSide;
    caps->MaxTextureHeight = kMaxTextureSide;
    return D3D_OK;
}

// --- Render and texture stage states ------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    return m_state.setRenderState(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= kRenderStates || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return m_state.setStageState(stage, type, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= kStages || type >= kStageStates || !value)
        return D3DERR_INVALIDCALL;
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage >= kStages)
        return D3DERR_INVALIDCALL;
    Texture* t = nullptr;
    if (texture) {
        t = ours<Texture>(texture, D3DRTYPE_TEXTURE);  // no cast before it is known to be one
        if (!t)
            return D3DERR_INVALIDCALL;
    }
    if (m_textures[stage].get() != t) {
        m_textures[stage].reset(t);
        m_state.mark(kDirtyStages);
    }
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (stage >= kStages || !texture)
        return D3DERR_INVALIDCALL;
    *texture = m_textures[stage].get();
    if (m_textures[stage])
        m_textures[stage]->AddRef();
    return D3D_OK;
}

// --- Transforms, viewport, material, lights -----------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix || !m_state.setTransform(state, *matrix))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const D3DMATRIX* held = m_state.transform(state);
    if (!matrix || !held)
        return D3DERR_INVALIDCALL;
    *matrix = *held;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport)
{
    if (!viewport || !validViewport(*viewport, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight))
        return D3DERR_INVALIDCALL;
    m_state.viewport = *viewport;
    m_state.mark(kDirtyViewport);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    m_state.material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light)
{
    if (!light || !m_state.setLight(index, *light))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light)
{
    if (!light || index >= m_state.lights.size() || !m_state.lights[index].set)
        return D3DERR_INVALIDCALL;
    *light = m_state.lights[index].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    return m_state.enableLight(index, enable != FALSE) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable || index >= m_state.lights.size() || !m_state.lights[index].set)
        return D3DERR_INVALIDCALL;
    *enable = m_state.lights[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

// --- Scenes, Clear, Present ---------------------------------------------------

HRESULT Device::BeginScene()
{
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    // The scene goes to the driver now, as the platform's EndScene queues it:
    // it is drawn while the game waits to present it.
    m_backend->submit();
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD)
{
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !m_parameters.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !(m_parameters.EnableAutoDepthStencil &&
                                        m_parameters.AutoDepthStencilFormat == D3DFMT_D24S8))
        return D3DERR_INVALIDCALL;
    return m_backend->clear(m_state, count, rects, flags, color, z);
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    return m_backend->present();
}

// --- Surfaces -----------------------------------------------------------------

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    UINT bytes = 0;
    if (!imageLayout(width, height, format, bytes))
        return D3DERR_INVALIDCALL;
    auto* created = new (std::nothrow) Surface(this, Surface::Kind::Image, width, height, format, bytes);
    if (!created)
        return E_OUTOFMEMORY;
    if (!created->made() || !noteMade(static_cast<IDirect3DSurface8*>(created), D3DRTYPE_SURFACE)) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;  // one back buffer is all a windowed device keeps
    if (!m_backBuffer) {
        UINT bytes = 4;
        bytesPerPixel(m_parameters.BackBufferFormat, bytes);
        // Implicit: the device's own, at a count of 0 until handed out.
        auto* created = new (std::nothrow)
            Surface(this, Surface::Kind::BackBuffer, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
                    m_parameters.BackBufferFormat, bytes);
        if (!created)
            return E_OUTOFMEMORY;
        m_backBuffer.reset(created);
    }
    m_backBuffer->AddRef();
    *surface = m_backBuffer.get();
    return D3D_OK;
}

// In a window the copy is of the whole desktop: an A8R8G8B8 surface of the
// display mode's size, the window's client area at its place on the screen
// ("IDirect3DDevice8::GetFrontBuffer"). The stand-in has no desktop to read,
// so the rest of the surface is black.
HRESULT Device::GetFrontBuffer(IDirect3DSurface8* destSurface)
{
    if (!destSurface)
        return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE desktop{};
    if (FAILED(m_parent->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)))
        return D3DERR_INVALIDCALL;
    // Only an image surface of this device's takes the copy.
    Surface* surface = ours<Surface>(destSurface, D3DRTYPE_SURFACE);
    if (!surface || surface->locked() || surface->format() != D3DFMT_A8R8G8B8 ||
        surface->width() != desktop.Width || surface->height() != desktop.Height)
        return D3DERR_INVALIDCALL;
    const UINT width = m_parameters.BackBufferWidth, height = m_parameters.BackBufferHeight;
    std::vector<DWORD> client(static_cast<size_t>(width) * height);
    const HRESULT hr = m_backend->readFront(client.data());
    if (FAILED(hr))
        return hr;
    POINT origin{0, 0};
    ClientToScreen(m_window, &origin);

    auto* out = reinterpret_cast<DWORD*>(surface->bits());
    std::fill(out, out + static_cast<size_t>(desktop.Width) * desktop.Height, 0xFF000000u);
    // The part of the client area on the desktop.
    const LONG left = std::max<LONG>(0, origin.x), right = std::min<LONG>(LONG(desktop.Width), origin.x + LONG(width));
    const LONG top = std::max<LONG>(0, origin.y), bottom = std::min<LONG>(LONG(desktop.Height), origin.y + LONG(height));
    for (LONG y = top; y < bottom && left < right; ++y)
        std::copy_n(&client[static_cast<size_t>(y - origin.y) * width + static_cast<size_t>(left - origin.x)],
                    right - left, &out[static_cast<size_t>(y) * desktop.Width + static_cast<size_t>(left)]);
    return D3D_OK;
}

// --- Object creation ----------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    UINT bytes = 0;
    if (!imageLayout(width, height, format, bytes))
        return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;  // no render targets here
    UINT fullChain = 1;
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++fullChain;
    if (levels == 0 || levels > fullChain)
        levels = fullChain;
    auto* created = new (std::nothrow) Texture(this, width, height, levels, usage, format, pool, bytes);
    if (!created)
        return E_OUTOFMEMORY;
    if (!created->made() || !noteMade(static_cast<IDirect3DTexture8*>(created), D3DRTYPE_TEXTURE)) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

// A buffer short of memory for its bytes or its backend object is made
// whole (it holds the device) and let go through its own Release.
template <class Buffer, class Interface, class... Args>
HRESULT Device::madeBuffer(D3DRESOURCETYPE type, Interface** out, Args... args)
{
    auto* created = new (std::nothrow) Buffer(args...);
    if (!created)
        return E_OUTOFMEMORY;
    if (!created->made() || !noteMade(static_cast<Interface*>(created), type)) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *out = created;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (1u << 30))
        return D3DERR_INVALIDCALL;
    return madeBuffer<VertexBuffer, IDirect3DVertexBuffer8>(D3DRTYPE_VERTEXBUFFER, buffer, this, length, usage, fvf,
                                                            pool);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (1u << 30) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    return madeBuffer<IndexBuffer, IDirect3DIndexBuffer8>(D3DRTYPE_INDEXBUFFER, buffer, this, length, usage, format,
                                                          pool);
}

// --- Streams ------------------------------------------------------------------

HRESULT Device::SetVertexShader(DWORD handle)
{
    VertexLayout layout;
    if (!parseVertexFormat(handle, layout))
        return D3DERR_INVALIDCALL;
    m_vertexShader = handle;
    m_layout = layout;
    m_layoutValid = true;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = m_vertexShader;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    if (streamNumber >= kStreams)
        return D3DERR_INVALIDCALL;
    VertexBuffer* b = buffer ? ours<VertexBuffer>(buffer, D3DRTYPE_VERTEXBUFFER) : nullptr;
    if (buffer && !b)
        return D3DERR_INVALIDCALL;
    // Every stream keeps what it is given; draws read stream 0 alone, as
    // flexible vertex formats do.
    m_streams[streamNumber].reset(b);
    m_streamStrides[streamNumber] = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** buffer, UINT* stride)
{
    if (streamNumber >= kStreams || !buffer || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = m_streams[streamNumber].get();
    if (*buffer)
        (*buffer)->AddRef();
    *stride = m_streamStrides[streamNumber];
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex)
{
    IndexBuffer* b = buffer ? ours<IndexBuffer>(buffer, D3DRTYPE_INDEXBUFFER) : nullptr;
    if (buffer && !b)
        return D3DERR_INVALIDCALL;
    m_indices.reset(b);
    m_baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex)
{
    if (!buffer || !baseVertexIndex)
        return D3DERR_INVALIDCALL;
    *buffer = m_indices.get();
    if (m_indices)
        m_indices->AddRef();
    *baseVertexIndex = m_baseVertexIndex;
    return D3D_OK;
}

}  // namespace d3d8gl
