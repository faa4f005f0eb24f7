// The shared in-memory device of FakeDeviceBase.h.
#include "FakeDeviceBase.h"

#include <cstring>

namespace fake {

// Implements in memory the textures, buffers and device state that fakes share. Textures and
// buffers are counted in an int reached through their live pointer, raised on creation and lowered
// by the last release. State setters write plain maps and members, and DrawPrimitiveUP copies
// these with the vertices into draws, where lastDraw finds them.
Texture::Texture(DeviceBase* device, int* liveCount, UINT width, UINT height, UINT levelCount, DWORD usageFlags,
                 D3DFORMAT textureFormat, D3DPOOL texturePool, const Options& textureOptions)
    : owner(device), live(liveCount), usage(usageFlags), format(textureFormat), pool(texturePool),
      options(textureOptions)
{
    for (UINT i = 0; i < levelCount; ++i) {
        // Padding widens each row at every level but not the reported width: width 5, height 2 and
        // pad 3 give 8 * 2 = 16 texels. Three levels then measure 5 by 2, 2 by 1 and 1 by 1.
        levels.push_back({width, height, std::vector<DWORD>(size_t(width + options.pad) * height, options.fill)});
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    locked.assign(levels.size(), false);
    ++*live;
    if (options.holdDevice)
        owner->AddRef();
}

ULONG Texture::Release()
{
    const ULONG left = --references;
    if (left == 0) {
        // Lowered before the device is released, because the counter may be a member of that
        // device.
        --*live;
        DeviceBase* device = owner;
        if (device->boundTexture == this)
            device->boundTexture = nullptr; // only reachable when the stage keeps no reference
        // Read before the delete, since options dies with the texture. The device goes last: its
        // release may destroy it.
        const bool held = options.holdDevice;
        delete this;
        if (held)
            device->Release();
    }
    return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device)
{
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= levels.size() || !desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, pool, levels[level].width * levels[level].height * 4,
                            D3DMULTISAMPLE_NONE, levels[level].width, levels[level].height};
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD)
{
    if (level >= levels.size() || !lockedRect)
        return D3DERR_INVALIDCALL;
    // Without strictLocks a level that is already locked may be locked again.
    if (options.strictLocks && (rect || locked[level]))
        return D3DERR_INVALIDCALL;
    locked[level] = true;
    // Pitch is in bytes, four to a texel: width 8 with pad 2 gives 40.
    lockedRect->Pitch = static_cast<INT>(pitch(level) * 4);
    lockedRect->pBits = levels[level].texels.data();
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    if (options.strictLocks && !locked[level])
        return D3DERR_INVALIDCALL;
    locked[level] = false;
    return D3D_OK;
}

// No Direct3D object stands behind this device, so the call fails, with the caller's pointer
// cleared.
HRESULT DeviceBase::GetDirect3D(IDirect3D8** d3d)
{
    if (d3d)
        *d3d = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** out)
{
    if (failBuffers)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new VertexBuffer(this, length, usage, fvf, pool);
    // Counted::Release lowers the count through this pointer, so it must be set before the buffer
    // can be released.
    b->live = &live;
    ++live;
    *out = b;
    return D3D_OK;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** out)
{
    if (failBuffers)
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new IndexBuffer(this, length, usage, format, pool);
    b->live = &live;
    ++live;
    *out = b;
    return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    renderStates[state] = value;
    return D3D_OK;
}

// Looks the key up with count first, because operator[] alone would insert an entry for a state
// that was merely read, and later draws would record it.
HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    *value = renderStates.count(state) ? renderStates[state] : 0;
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (stage != 0)
        return D3DERR_INVALIDCALL;
    *texture = boundTexture;
    // The caller gets a reference of its own to release, even under weakBindings.
    if (boundTexture)
        boundTexture->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage != 0)
        return D3DERR_INVALIDCALL;
    if (weakBindings) {
        boundTexture = texture;
        return D3D_OK;
    }
    // The new texture gains its reference before the old one loses its own. Rebinding a texture
    // held by the stage alone would otherwise destroy it in between.
    if (texture)
        texture->AddRef();
    if (boundTexture)
        boundTexture->Release();
    boundTexture = texture;
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    const auto key = std::make_pair(stage, DWORD(type));
    *value = stageStates.count(key) ? stageStates[key] : 0;
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    stageStates[{stage, DWORD(type)}] = value;
    return D3D_OK;
}

HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* data, UINT stride)
{
    // Strips and fans share vertices: 4 triangles take 6, where a list takes 12.
    const UINT vertices = type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN ? primitives + 2 : primitives * 3;
    // States and vertices are copied, so later changes leave the record as it was; the texture is
    // a bare pointer with no reference taken.
    DrawCall call{type, primitives, stride, std::vector<std::uint8_t>(vertices * stride), renderStates, stageStates,
                  boundTexture, vertexShader};
    std::memcpy(call.vertices.data(), data, call.vertices.size());
    draws.push_back(std::move(call));
    return D3D_OK;
}

DrawCall& DeviceBase::lastDraw()
{
    if (draws.empty()) {
        // Emptied on each such call, so nothing written through an earlier returned reference
        // remains.
        noDraw_ = DrawCall{};
        return noDraw_;
    }
    // The reference points into the vector, so a further draw may invalidate it.
    return draws.back();
}

} // namespace fake
