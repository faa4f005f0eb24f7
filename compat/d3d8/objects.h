// The device layer's objects as the application sees them: the Direct3D
// object, textures, vertex and index buffers and surfaces, with the
// platform's reference rules. Their bytes live in memory, with a version
// that counts their changes; what GL holds of them is the backend's
// (backend.h), which each keeps a handle to. No GL here.
#pragma once

#include <d3d8.h>

#include <com_object.h>

#include "vertices.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace d3d8gl {

class Device;

// Logs an unhandled value once per (what, value) pair to standard error.
void logUnhandled(const char* what, DWORD value);

// How a D3D texture format is laid out in memory; false for a format the
// device cannot make.
bool bytesPerPixel(D3DFORMAT format, UINT& out);

// --- Common base of the device's resources --------------------------------
// Two counts, as on the platform. The public one is the application's
// references: a new resource starts at 1 and holds its device while that
// count is above 0. The binding count is the device's slots (SetTexture,
// SetStreamSource, SetIndices, its own back buffer): they keep the object
// alive but never show in what AddRef and Release answer. An object goes
// when both reach 0; one released to 0 while bound lives on, holding no
// device, until it is unbound or the device goes. An implicit surface (the
// back buffer) starts at a public count of 0, bound by its device.
class Resource {
public:
    // Created: the application's, count 1, holding the device. Implicit:
    // count 0 and no hold on the device (the back buffer; a texture's
    // levels, counted with their texture).
    enum class Start { Created, Implicit };
    explicit Resource(Device* device, Start start = Start::Created);
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // For the device's slots only.
    void bind();
    void unbind();

protected:
    ULONG addRef();
    ULONG release();
    HRESULT getDevice(IDirect3DDevice8** device);

    Device* m_device;

private:
    ULONG m_refs;
    ULONG m_bindings = 0;
};

// A device slot: binds what it holds (no public reference) and unbinds it
// when replaced or destroyed.
template <typename T>
class Binding {
public:
    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() { reset(nullptr); }
    void reset(T* object)
    {
        if (object == m_object)
            return;
        if (object)
            object->bind();
        T* old = m_object;
        m_object = object;
        if (old)
            old->unbind();
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T* operator->() const { return m_object; }

private:
    T* m_object = nullptr;
};

// A resource's object in the backend, which the backend alone reads and
// writes; 0 for none.
using BackendHandle = unsigned;
// A buffer's object in the device's backend; 0 when there is no room.
BackendHandle newBackendBuffer(Device* device);

class Texture;

struct FreeBytes {
    void operator()(BYTE* bytes) const { std::free(bytes); }
};

// A surface: an image in system memory (CreateImageSurface), a texture's
// level, or the back buffer, which GetBackBuffer hands out and which is not
// lockable. A level is counted with its texture (GetSurfaceLevel) and lives
// as long as it; a lock and unlock of it is the texture's of that level.
class Surface final : public compat::ComObject<IDirect3DSurface8, IID_IDirect3DSurface8>, public Resource {
public:
    enum class Kind { Image, Level, BackBuffer };
    Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, UINT bytesPerPixel,
            Texture* container = nullptr, DWORD usage = 0, D3DPOOL pool = D3DPOOL_SYSTEMMEM);
    ~Surface() override;
    // False when its memory could not be had.
    bool made() const { return m_kind == Kind::BackBuffer || m_bits != nullptr; }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override { return getDevice(device); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return m_kind; }
    UINT width() const { return m_width; }
    UINT height() const { return m_height; }
    D3DFORMAT format() const { return m_format; }
    bool locked() const { return m_locked; }
    size_t size() const { return static_cast<size_t>(m_width) * m_height * m_bytesPerPixel; }
    // Rows top first, no padding; zero from the start, its pages costing
    // nothing until written.
    BYTE* bits() { return m_bits.get(); }
    // Counts the unlocks of a texture's level: the backend hands GL the
    // bytes of a version it has not had.
    unsigned version() const { return m_version; }

private:
    Kind m_kind;
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    UINT m_bytesPerPixel;
    Texture* m_container;
    DWORD m_usage;
    D3DPOOL m_pool;
    bool m_locked = false;
    unsigned m_version = 1;
    std::unique_ptr<BYTE, FreeBytes> m_bits;
};

class Texture final : public compat::ComObject<IDirect3DTexture8, IID_IDirect3DResource8, IID_IDirect3DBaseTexture8,
                                               IID_IDirect3DTexture8>,
                      public Resource {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
            UINT bytesPerPixel);
    ~Texture() override;
    // False when a level's memory could not be had.
    bool made() const { return m_made; }

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return getDevice(device); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    D3DFORMAT format() const { return m_format; }
    UINT levelCount() const { return static_cast<UINT>(m_levels.size()); }
    Surface& level(UINT index) { return *m_levels[index]; }
    // A level was unlocked: the next draw that binds the texture hands GL its bytes.
    void levelWritten() { ++m_version; }
    // Counts the unlocks of all its levels.
    unsigned version() const { return m_version; }
    BackendHandle handle() const { return m_handle; }

private:
    D3DFORMAT m_format;
    std::vector<std::unique_ptr<Surface>> m_levels;
    BackendHandle m_handle = 0;
    bool m_made = true;
    unsigned m_version = 1;
};

// The bytes of a vertex or index buffer. Locks nest, as on the platform: a
// buffer locked twice is unlocked twice. A change shows as a new version,
// for the backend to hand GL again.
class BufferBytes {
public:
    // Memory that cannot be had leaves it empty (see had()): a throw from a
    // resource's constructor would leave its hold on the device behind.
    explicit BufferBytes(UINT length)
    {
        try {
            m_bytes.assign(length, 0);
        } catch (const std::bad_alloc&) {
        }
    }
    bool had() const { return !m_bytes.empty(); }

    HRESULT lock(UINT offset, UINT size, DWORD flags, BYTE** data);
    HRESULT unlock();
    const BYTE* data() const { return m_bytes.data(); }
    UINT size() const { return static_cast<UINT>(m_bytes.size()); }
    // Counts the locks that could write; GL's copy is current at this version.
    unsigned version() const { return m_version; }

private:
    std::vector<BYTE> m_bytes;
    unsigned m_locks = 0;
    unsigned m_version = 1;
};

// What vertex and index buffers share: their bytes, and their GL copy.
template <class Interface, const IID& Iid>
class DeviceBuffer : public compat::ComObject<Interface, IID_IDirect3DResource8, Iid>, public Resource {
public:
    DeviceBuffer(Device* device, UINT length, DWORD usage, D3DPOOL pool)
        : Resource(device), m_bytes(length), m_usage(usage), m_pool(pool), m_handle(newBackendBuffer(device))
    {
    }
    // False when its bytes could not be had or the backend had no room for
    // its object (a buffer is never empty).
    bool made() const { return m_bytes.had() && m_handle != 0; }

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return getDevice(device); }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return m_bytes.lock(offset, size, flags, data);
    }
    HRESULT Unlock() override { return m_bytes.unlock(); }

    const BufferBytes& bytes() const { return m_bytes; }
    BackendHandle handle() const { return m_handle; }

protected:
    BufferBytes m_bytes;
    DWORD m_usage;
    D3DPOOL m_pool;
    BackendHandle m_handle;
};

class VertexBuffer final : public DeviceBuffer<IDirect3DVertexBuffer8, IID_IDirect3DVertexBuffer8> {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : DeviceBuffer(device, length, usage, pool), m_fvf(fvf)
    {
    }
    ~VertexBuffer() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    // The sphere around every position in the buffer, read with `stride`;
    // made again only when the bytes or the stride change.
    const Bound& bound(UINT stride);

private:
    DWORD m_fvf;
    Bound m_bound;
    unsigned m_boundVersion = 0;
    UINT m_boundStride = 0;
};

class IndexBuffer final : public DeviceBuffer<IDirect3DIndexBuffer8, IID_IDirect3DIndexBuffer8> {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : DeviceBuffer(device, length, usage, pool), m_format(format)
    {
    }
    ~IndexBuffer() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format() const { return m_format; }

private:
    D3DFORMAT m_format;
};

class Direct3D final : public compat::ComObject<IDirect3D8, IID_IDirect3D8> {
public:
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice) override;
};

}  // namespace d3d8gl
