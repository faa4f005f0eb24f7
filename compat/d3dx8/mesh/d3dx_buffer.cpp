#include "d3dx_buffer.h"

#include <new>

namespace compat::mesh {

Buffer* newBuffer(DWORD size)
{
    Buffer* b = new (std::nothrow) Buffer(size);
    if (!b || !b->ok()) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace compat::mesh

HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = compat::mesh::newBuffer(numBytes);
    return *buffer ? D3D_OK : E_OUTOFMEMORY;
}
