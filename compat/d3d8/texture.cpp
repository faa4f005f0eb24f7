// Textures: every level kept in memory as the application sees it (the
// managed pool's way). The backend hands GL a level when a draw first
// samples it (level 0 for any filter, the rest for mip filtering) and again
// after each unlock of a level it already has. Any size, no rounding.
#include "device.h"
#include "gl_backend.h"

#include <algorithm>

namespace d3d8gl {

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool, UINT bytesPerPixel)
    : Resource(device), m_format(format), m_usage(usage), m_pool(pool), m_bytesPerPixel(bytesPerPixel)
{
    m_levels.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level& level = m_levels[i];
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
        level.pitch = level.width * bytesPerPixel;
        level.size = static_cast<size_t>(level.pitch) * level.height;
        level.bits.reset(static_cast<BYTE*>(std::calloc(level.size, 1)));
        if (!level.bits)
            m_made = false;
    }
}

Texture::~Texture()
{
    m_device->backend().releaseTexture(gl);
    m_device->forget(static_cast<IDirect3DTexture8*>(this));
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    const Level& l = m_levels[level];
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    desc->Size = static_cast<UINT>(l.size);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = l.width;
    desc->Height = l.height;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD)
{
    if (level >= m_levels.size() || !lockedRect)
        return D3DERR_INVALIDCALL;
    Level& l = m_levels[level];
    if (l.locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > l.width || static_cast<UINT>(rect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        offset = static_cast<size_t>(rect->top) * l.pitch + static_cast<size_t>(rect->left) * m_bytesPerPixel;
    }
    l.locked = true;
    lockedRect->Pitch = static_cast<INT>(l.pitch);
    lockedRect->pBits = l.bits.get() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_levels.size() || !m_levels[level].locked)
        return D3DERR_INVALIDCALL;
    m_levels[level].locked = false;
    m_levels[level].stale = true;
    m_changed = true;  // the next draw that binds it hands GL the level
    return D3D_OK;
}

}  // namespace d3d8gl
