// Textures: every level kept in memory as the application sees it (the
// managed pool's way). The backend hands GL a level when a draw first
// samples it (level 0 for any filter, the rest for mip filtering) and again
// after each unlock of a level it already has. Any size, no rounding.
#include "device.h"
#include "backend.h"

#include <algorithm>
#include <new>

namespace d3d8gl {

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool, UINT bytesPerPixel)
    : Resource(device), m_format(format), m_handle(device->backend().newTexture())
{
    if (m_handle == 0)
        m_made = false;
    m_levels.reserve(levels);
    for (UINT i = 0; i < levels; ++i) {
        auto level = std::unique_ptr<Surface>(new (std::nothrow) Surface(
            device, Surface::Kind::Level, std::max(1u, width >> i), std::max(1u, height >> i), format, bytesPerPixel,
            this, usage, pool));
        if (!level || !level->made())
            m_made = false;
        if (level)
            m_levels.push_back(std::move(level));
    }
}

Texture::~Texture()
{
    m_device->backend().releaseTexture(m_handle);
    m_device->forget(static_cast<IDirect3DTexture8*>(this));
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    AddRef();
    *surface = m_levels[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[level]->LockRect(lockedRect, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    if (!m_levels[level]->locked())
        return D3D_OK;  // a level not locked unlocks quietly, as the platform answers
    return m_levels[level]->UnlockRect();
}

}  // namespace d3d8gl
