// The resources' common base and reference rule, vertex and index buffers
// (bytes in memory, locks nested) and surfaces.
#include "device.h"
#include "backend.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace d3d8gl {

void logUnhandled(const char* what, DWORD value)
{
    static std::set<std::pair<std::string, DWORD>> seen;
    if (seen.insert({what, value}).second)
        std::fprintf(stderr, "d3d8: unhandled %s %lu, using a default\n", what, static_cast<unsigned long>(value));
}

bool bytesPerPixel(D3DFORMAT format, UINT& out)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: out = 4; return true;
    case D3DFMT_R8G8B8: out = 3; return true;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: out = 2; return true;
    case D3DFMT_A8:
    case D3DFMT_L8: out = 1; return true;
    default: return false;
    }
}

BackendHandle newBackendBuffer(Device* device) { return device->backend().newBuffer(); }

Resource::Resource(Device* device, Start start) : m_device(device), m_refs(start == Start::Created ? 1 : 0)
{
    if (m_refs)
        m_device->AddRef();
}

ULONG Resource::addRef()
{
    if (m_refs == 0)
        m_device->AddRef();  // the application holds it again
    return ++m_refs;
}

ULONG Resource::release()
{
    if (m_refs == 0)
        return 0;  // nothing of the caller's is left to release
    const ULONG left = --m_refs;
    if (left > 0)
        return left;
    Device* device = m_device;
    if (m_bindings == 0)
        delete this;
    // May end the device, which unbinds its slots and so may free this.
    device->Release();
    return 0;
}

void Resource::bind() { ++m_bindings; }

void Resource::unbind()
{
    if (--m_bindings == 0 && m_refs == 0)
        delete this;
}

HRESULT Resource::getDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT BufferBytes::lock(UINT offset, UINT size, DWORD flags, BYTE** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (offset > m_bytes.size() || (size != 0 && size > m_bytes.size() - offset))
        return D3DERR_INVALIDCALL;
    ++m_locks;
    if (!(flags & D3DLOCK_READONLY))
        ++m_version;
    *out = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferBytes::unlock()
{
    if (m_locks == 0)
        return D3DERR_INVALIDCALL;
    --m_locks;
    return D3D_OK;
}

VertexBuffer::~VertexBuffer()
{
    m_device->backend().releaseBuffer(m_handle);
    m_device->forget(static_cast<IDirect3DVertexBuffer8*>(this));
}

const Bound& VertexBuffer::bound(UINT stride)
{
    if (m_boundVersion != m_bytes.version() || m_boundStride != stride) {
        const UINT count = stride >= 12 && m_bytes.size() >= 12 ? (m_bytes.size() - 12) / stride + 1 : 0;
        m_bound = boundOf(m_bytes.data(), stride, 0, count);
        m_boundVersion = m_bytes.version();
        m_boundStride = stride;
    }
    return m_bound;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = m_bytes.size();
    desc->FVF = m_fvf;
    return D3D_OK;
}

IndexBuffer::~IndexBuffer()
{
    m_device->backend().releaseBuffer(m_handle);
    m_device->forget(static_cast<IDirect3DIndexBuffer8*>(this));
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = m_bytes.size();
    return D3D_OK;
}

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, UINT bytesPerPixel,
                 Texture* container, DWORD usage, D3DPOOL pool)
    : Resource(device, kind == Kind::Image ? Start::Created : Start::Implicit), m_kind(kind), m_width(width),
      m_height(height), m_format(format), m_bytesPerPixel(bytesPerPixel), m_container(container), m_usage(usage),
      m_pool(pool)
{
    if (kind == Kind::BackBuffer) {
        m_usage = D3DUSAGE_RENDERTARGET;
        m_pool = D3DPOOL_DEFAULT;
    } else {
        m_bits.reset(static_cast<BYTE*>(std::calloc(size(), 1)));
    }
}

Surface::~Surface() { m_device->forget(static_cast<IDirect3DSurface8*>(this)); }

// A level has no count of its own: it is its texture's.
ULONG Surface::AddRef() { return m_container ? m_container->AddRef() : addRef(); }
ULONG Surface::Release() { return m_container ? m_container->Release() : release(); }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = static_cast<UINT>(size());
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD)
{
    // The back buffer was not made lockable.
    if (!lockedRect || m_kind == Kind::BackBuffer || m_locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > m_width || static_cast<UINT>(rect->bottom) > m_height)
            return D3DERR_INVALIDCALL;
        offset = (static_cast<size_t>(rect->top) * m_width + static_cast<size_t>(rect->left)) * m_bytesPerPixel;
    }
    m_locked = true;
    lockedRect->Pitch = static_cast<INT>(m_width * m_bytesPerPixel);
    lockedRect->pBits = m_bits.get() + offset;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_container) {
        ++m_version;
        m_container->levelWritten();
    }
    return D3D_OK;
}

}  // namespace d3d8gl
