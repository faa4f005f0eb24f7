// Textures from picture files: decoded, colour-keyed on the source pixels,
// resampled only when the caller asks for another size, box-filtered into a
// mip chain, and written through the device's CreateTexture and LockRect.
// Only 32-bit texture formats are made; another request gets A8R8G8B8.
#include "image_readers.h"
#include "texture_levels.h"

#include <d3dx8.h>

#include <cstdio>

namespace {

using compat::image::Image;

void report(const char* file, const std::string& why)
{
    std::fprintf(stderr, "d3dx8: texture '%s' not loaded: %s\n", file, why.c_str());
}

D3DFORMAT chooseFormat(D3DFORMAT requested, D3DCOLOR colorKey, const Image& image)
{
    if (requested == D3DFMT_A8R8G8B8 || requested == D3DFMT_X8R8G8B8)
        return requested;
    if (requested != D3DFMT_UNKNOWN)
        return D3DFMT_A8R8G8B8; // the nearest this loader writes
    const bool sourceAlpha = image.sourceFormat == D3DFMT_A8R8G8B8 || image.sourceFormat == D3DFMT_A1R5G5B5;
    return (colorKey != 0 || sourceAlpha) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

HRESULT writeLevel(IDirect3DTexture8* texture, UINT level, const compat::texture::Level& pixels, bool opaque)
{
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    for (UINT y = 0; y < pixels.height; ++y) {
        auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch);
        const std::uint32_t* source = pixels.pixels.data() + std::size_t{y} * pixels.width;
        for (UINT x = 0; x < pixels.width; ++x)
            row[x] = opaque ? (source[x] | 0xFF000000u) : source[x];
    }
    return texture->UnlockRect(level);
}

} // namespace

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette: no palette textures*/,
                                            LPDIRECT3DTEXTURE8* texture)
{
    if (texture)
        *texture = nullptr;
    if (!device || !srcFile || !texture)
        return D3DERR_INVALIDCALL;

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!compat::image::readFileBytes(srcFile, bytes, error)) {
        report(srcFile, error);
        return D3DERR_NOTFOUND;
    }
    Image image;
    if (!compat::image::readImage(bytes.data(), bytes.size(), image, error)) {
        report(srcFile, error);
        return D3DXERR_INVALIDDATA;
    }
    bytes = {};

    // The key is matched on the pixels as the file gives them, before any
    // filtering, so only exact colours turn transparent.
    if (colorKey != 0) {
        for (std::uint32_t& p : image.pixels)
            if (p == colorKey)
                p = 0;
    }

    // This device takes any size, so the file's own size is kept.
    const UINT targetWidth = (width == 0 || width == D3DX_DEFAULT) ? image.width : width;
    const UINT targetHeight = (height == 0 || height == D3DX_DEFAULT) ? image.height : height;
    if (!compat::image::checkSize(targetWidth, targetHeight, compat::image::kMaxPixels, error)) {
        report(srcFile, error);
        return D3DERR_INVALIDCALL;
    }
    const UINT fullChain = compat::texture::fullChainLength(targetWidth, targetHeight);
    const UINT levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? fullChain : std::min(mipLevels, fullChain);
    const D3DFORMAT textureFormat = chooseFormat(format, colorKey, image);

    IDirect3DTexture8* made = nullptr;
    HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, usage, textureFormat, pool, &made);
    if (FAILED(hr) || !made) {
        report(srcFile, "the device made no texture");
        return FAILED(hr) ? hr : E_FAIL;
    }

    compat::texture::Level level = compat::texture::resample(
        compat::texture::Level{image.width, image.height, std::move(image.pixels)}, targetWidth, targetHeight, filter);
    const bool opaque = textureFormat == D3DFMT_X8R8G8B8;
    const UINT madeLevels = made->GetLevelCount();
    for (UINT i = 0; i < madeLevels && SUCCEEDED(hr); ++i) {
        D3DSURFACE_DESC desc{};
        hr = made->GetLevelDesc(i, &desc);
        if (FAILED(hr))
            break;
        if (i > 0)
            level = compat::texture::reduce(level, desc.Width, desc.Height, mipFilter);
        else if (desc.Width != level.width || desc.Height != level.height)
            level = compat::texture::resample(std::move(level), desc.Width, desc.Height, filter);
        hr = writeLevel(made, i, level, opaque);
    }
    if (FAILED(hr)) {
        made->Release();
        report(srcFile, "the texture could not be written");
        return hr;
    }

    if (srcInfo) {
        srcInfo->Width = image.width;
        srcInfo->Height = image.height;
        srcInfo->Depth = 1;
        srcInfo->MipLevels = 1;
        srcInfo->Format = image.sourceFormat;
        srcInfo->ResourceType = D3DRTYPE_TEXTURE;
        srcInfo->ImageFileFormat = image.fileFormat;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, LPDIRECT3DTEXTURE8* texture)
{
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
