// Vertex and index buffers, kept in memory: draws hand GL pointers into
// them, and the CPU lighting reads them. Also the resources' common base.
#include "device.h"

namespace d3d8gl {

// A resource holds its device, so the device (and its GL context) outlives
// every texture and buffer it made. Bindings hold no count: a resource that
// goes away takes itself out of the device's slots instead.
Resource::Resource(Device* device) : m_device(device) { m_device->AddRef(); }

Resource::~Resource() { m_device->Release(); }

ULONG Resource::release()
{
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Resource::getDevice(IDirect3DDevice8** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT BufferBytes::lock(UINT offset, UINT size, BYTE** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (m_locked || offset > m_bytes.size() || (size != 0 && size > m_bytes.size() - offset))
        return D3DERR_INVALIDCALL;
    m_locked = true;
    *out = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferBytes::unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Resource(device), m_bytes(length), m_usage(usage), m_fvf(fvf), m_pool(pool)
{
}

VertexBuffer::~VertexBuffer() { m_device->forget(this); }

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    return queryUnknown(this, riid, object);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = size();
    desc->FVF = m_fvf;
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Resource(device), m_bytes(length), m_usage(usage), m_format(format), m_pool(pool)
{
}

IndexBuffer::~IndexBuffer() { m_device->forget(this); }

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    return queryUnknown(this, riid, object);
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = size();
    return D3D_OK;
}

}  // namespace d3d8gl
