// Textures from picture files: decoded, colour-keyed on the source pixels,
// resampled only when the caller asks for another size, box-filtered into a
// mip chain, and written through the device's CreateTexture and LockRect.
// A JPEG that keeps its own size (the game's pictures) is decoded straight
// into the locked top level instead. Only 32-bit texture formats are made;
// another request gets A8R8G8B8.
#include "file_read.h"
#include "image_readers.h"
#include "load_report.h"
#include "printable_name.h"
#include "texture_levels.h"
#include "texture_name.h"

#include <d3dx8.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using compat::image::Image;

void report(const char* file, const std::string& why)
{
    compat::reportLoadFailure("texture '" + compat::shortenedName(file) + "' not loaded: " + why);
}

bool hasAlpha(D3DFORMAT source)
{
    switch (source) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1: // one bit of alpha in some blocks
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

D3DFORMAT chooseFormat(D3DFORMAT requested, D3DCOLOR colorKey, const Image& image)
{
    if (requested == D3DFMT_A8R8G8B8 || requested == D3DFMT_X8R8G8B8)
        return requested;
    if (requested != D3DFMT_UNKNOWN)
        return D3DFMT_A8R8G8B8; // the nearest this loader writes
    return (colorKey != 0 || hasAlpha(image.sourceFormat)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

compat::texture::TargetTexels lockedTexels(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc)
{
    return {static_cast<std::uint32_t*>(locked.pBits), desc.Width, desc.Height,
            static_cast<std::size_t>(locked.Pitch) / sizeof(std::uint32_t)};
}

// The key turns exact matches transparent; 0 keys nothing.
void applyKey(std::vector<std::uint32_t>& pixels, D3DCOLOR colorKey)
{
    if (colorKey == 0)
        return;
    for (std::uint32_t& p : pixels)
        if (p == colorKey)
            p = 0;
}

// One row keyed and given the format's alpha, from source (which may be
// the row itself).
void keyRow(std::uint32_t* row, const std::uint32_t* source, UINT width, std::uint32_t alpha, D3DCOLOR colorKey)
{
    for (UINT x = 0; x < width; ++x) {
        const std::uint32_t p = source[x];
        row[x] = (p == colorKey ? 0u : p) | alpha;
    }
}

// Pixels of the target's size, rows packed, into its locked memory, keyed
// on the way (one pass over the picture, not two).
void writeLevel(compat::texture::TargetTexels target, const std::uint32_t* pixels, bool opaque, D3DCOLOR colorKey)
{
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0u;
    for (UINT y = 0; y < target.height; ++y) {
        std::uint32_t* row = target.texels + std::size_t{y} * target.pitch;
        const std::uint32_t* source = pixels + std::size_t{y} * target.width;
        if (colorKey == 0 && !opaque)
            std::memcpy(row, source, std::size_t{target.width} * sizeof(std::uint32_t));
        else
            keyRow(row, source, target.width, alpha, colorKey);
    }
}

// Each level below the top from the file's own levels where it has them at
// this size, else boxed down from the one above it while that one is still
// locked, so every level is locked, written and unlocked (uploaded) once,
// with no copy of its own. Level 0 comes locked and written as `above`;
// every level is unlocked on return. fileMips may be null.
HRESULT writeLowerLevels(IDirect3DTexture8* texture, compat::texture::TargetTexels above,
                         const std::vector<std::vector<std::uint32_t>>* fileMips, bool opaque, DWORD mipFilter,
                         D3DCOLOR colorKey)
{
    HRESULT hr = D3D_OK;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    const UINT levels = std::max<UINT>(1, texture->GetLevelCount());
    for (UINT i = 1; i < levels && SUCCEEDED(hr); ++i) {
        hr = texture->GetLevelDesc(i, &desc);
        if (SUCCEEDED(hr))
            hr = texture->LockRect(i, &locked, nullptr, 0);
        if (SUCCEEDED(hr)) {
            const compat::texture::TargetTexels level = lockedTexels(locked, desc);
            const std::vector<std::uint32_t>* own =
                fileMips && i - 1 < fileMips->size() ? &(*fileMips)[i - 1] : nullptr;
            if (own && own->size() == std::size_t{level.width} * level.height)
                writeLevel(level, own->data(), opaque, colorKey);
            else
                compat::texture::reduceInto({above.texels, above.width, above.height, above.pitch}, level, mipFilter);
            above = level;
        }
        texture->UnlockRect(i - 1);
    }
    if (SUCCEEDED(hr))
        hr = texture->UnlockRect(levels - 1);
    return hr;
}

// Level 0 from the picture, then the levels below it. The key is matched
// on the pixels as the file gives them: before any resampling, else as
// level 0 and the file's own levels are written.
HRESULT writeLevels(IDirect3DTexture8* texture, compat::texture::Level top,
                    const std::vector<std::vector<std::uint32_t>>& fileMips, bool opaque, DWORD filter,
                    DWORD mipFilter, D3DCOLOR colorKey)
{
    D3DSURFACE_DESC desc{};
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    bool useFileMips = true;
    if (desc.Width != top.width || desc.Height != top.height) {
        applyKey(top.pixels, colorKey);
        colorKey = 0;
        top = compat::texture::resample(std::move(top), desc.Width, desc.Height, filter);
        useFileMips = false;
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(hr = texture->LockRect(0, &locked, nullptr, 0)))
        return hr;
    const compat::texture::TargetTexels above = lockedTexels(locked, desc);
    writeLevel(above, top.pixels.data(), opaque, colorKey);
    top = {};
    return writeLowerLevels(texture, above, useFileMips ? &fileMips : nullptr, opaque, mipFilter, colorKey);
}

bool outOfMemory(const std::string& error)
{
    const std::string said = "out of memory";
    return error.size() >= said.size() && error.compare(error.size() - said.size(), said.size(), said) == 0;
}

// The largest sides the device takes for a texture, or the readers' own
// where it does not say.
compat::image::SizeLimits deviceLimits(LPDIRECT3DDEVICE8 device)
{
    compat::image::SizeLimits limits;
    D3DCAPS8 caps{};
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 && caps.MaxTextureHeight > 0) {
        limits.maxWidth = caps.MaxTextureWidth;
        limits.maxHeight = caps.MaxTextureHeight;
    }
    return limits;
}

// A picture that is to keep its own size as a texture must fit the device,
// so a larger one is refused from its header, before it is decoded.
compat::image::SizeLimits pictureLimits(const compat::image::SizeLimits& device, UINT width, UINT height)
{
    compat::image::SizeLimits limits;
    if (width == 0 || width == D3DX_DEFAULT)
        limits.maxWidth = device.maxWidth;
    if (height == 0 || height == D3DX_DEFAULT)
        limits.maxHeight = device.maxHeight;
    return limits;
}

// What the call asks for besides the file.
struct Request {
    UINT width, height, mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

bool ownSide(UINT requested) { return requested == 0 || requested == D3DX_DEFAULT; }
UINT side(UINT requested, UINT own) { return ownSide(requested) ? own : requested; }
bool keepsOwnSize(const Request& request) { return ownSide(request.width) && ownSide(request.height); }

HRESULT readFailure(const std::string& error) { return outOfMemory(error) ? E_OUTOFMEMORY : D3DXERR_INVALIDDATA; }

// The bytes of the file behind a texture name; a failure says why in error
// and gives the call's result.
HRESULT readPictureFile(const char* srcFile, compat::file::Bytes& bytes, std::string& error)
{
    const std::string path = compat::texture::resolveName(srcFile);
    if (!compat::file::readWhole(path.c_str(), bytes, error, compat::image::kMaxFileBytes))
        return outOfMemory(error) ? E_OUTOFMEMORY : D3DERR_NOTFOUND;
    return D3D_OK;
}

HRESULT decodePicture(const compat::file::Bytes& bytes, const compat::image::SizeLimits& limits, Image& image,
                      std::string& error)
{
    return compat::image::readImage(bytes.begin(), bytes.size, image, error, limits) ? D3D_OK : readFailure(error);
}

// The texture the call asks for, of the picture whose sizes and formats
// (not pixels) image holds.
HRESULT makeTexture(LPDIRECT3DDEVICE8 device, const compat::image::SizeLimits& limits, const Image& image,
                    const Request& request, IDirect3DTexture8*& made, D3DFORMAT& textureFormat, std::string& error)
{
    // Any size up to the device's largest: the file's own size is kept.
    const UINT targetWidth = side(request.width, image.width), targetHeight = side(request.height, image.height);
    if (!compat::image::checkSize(targetWidth, targetHeight, limits, error))
        return D3DERR_INVALIDCALL;
    const UINT fullChain = compat::texture::fullChainLength(targetWidth, targetHeight);
    const UINT levels = (request.mipLevels == 0 || request.mipLevels == D3DX_DEFAULT)
                            ? fullChain
                            : std::min(request.mipLevels, fullChain);
    textureFormat = chooseFormat(request.format, request.colorKey, image);

    HRESULT hr =
        device->CreateTexture(targetWidth, targetHeight, levels, request.usage, textureFormat, request.pool, &made);
    if (FAILED(hr) || !made) {
        error = (hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY) ? "out of memory" : "the device made no texture";
        return FAILED(hr) ? hr : E_FAIL;
    }
    return D3D_OK;
}

// Every level of the made texture from the decoded picture.
HRESULT fillTexture(IDirect3DTexture8* made, Image& image, const Request& request, bool opaque, std::string& error)
{
    const UINT targetWidth = side(request.width, image.width), targetHeight = side(request.height, image.height);
    D3DCOLOR colorKey = request.colorKey;
    // The file's own levels fit only a texture of the file's size. The key
    // is matched on the pixels as the file gives them, before any filtering,
    // so only exact colours turn transparent.
    if (targetWidth != image.width || targetHeight != image.height) {
        image.mips = {};
        applyKey(image.pixels, colorKey);
        colorKey = 0;
    }
    compat::texture::Level top = compat::texture::resample(
        compat::texture::Level{image.width, image.height, std::move(image.pixels)}, targetWidth, targetHeight,
        request.filter);
    const HRESULT hr =
        writeLevels(made, std::move(top), image.mips, opaque, request.filter, request.mipFilter, colorKey);
    if (FAILED(hr))
        error = "the texture could not be written";
    return hr;
}

// The key and the format's alpha on the rows the decoder has just left in
// the locked level 0, while they are still in cache.
class KeyedRows final : public compat::image::JpegRows {
public:
    KeyedRows(compat::texture::TargetTexels level, bool opaque, D3DCOLOR colorKey)
        : level_(level), alpha_(opaque ? 0xFF000000u : 0u), colorKey_(colorKey)
    {
    }
    std::uint32_t* rows(std::uint32_t y, std::uint32_t, std::size_t& pitch) override
    {
        pitch = level_.pitch;
        return level_.texels + std::size_t{y} * level_.pitch;
    }
    void written(std::uint32_t y, std::uint32_t count) override
    {
        if (colorKey_ == 0 && alpha_ == 0)
            return; // the rows as decoded, as writeLevel copies them
        for (std::uint32_t i = y; i < y + count; ++i) {
            std::uint32_t* row = level_.texels + std::size_t{i} * level_.pitch;
            keyRow(row, row, level_.width, alpha_, colorKey_);
        }
    }

private:
    compat::texture::TargetTexels level_;
    std::uint32_t alpha_;
    D3DCOLOR colorKey_;
};

// A JPEG that keeps its own size: the header gives the texture's size, and
// the rows are decoded straight into its locked level 0, with no buffer of
// the picture's size between. The results and messages are those of
// decoding first: a picture that cannot be decoded fails as such, whatever
// the device did.
HRESULT loadJpegAsItIs(LPDIRECT3DDEVICE8 device, const compat::image::SizeLimits& limits,
                       const compat::file::Bytes& bytes, const Request& request, Image& image,
                       IDirect3DTexture8*& made, std::string& error)
{
    const compat::image::SizeLimits ownLimits = pictureLimits(limits, request.width, request.height);
    compat::image::JpegDecoder jpeg;
    if (!jpeg.readHeader(bytes.begin(), bytes.size, image, error, ownLimits))
        return readFailure(error);
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = makeTexture(device, limits, image, request, made, textureFormat, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    const bool opaque = textureFormat == D3DFMT_X8R8G8B8;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(hr) && FAILED(hr = made->GetLevelDesc(0, &desc)))
        error = "the texture could not be written";
    if (SUCCEEDED(hr) && (desc.Width != image.width || desc.Height != image.height)) {
        // A device that gave another size: the picture decoded whole and
        // resampled to it, as for any other size.
        hr = decodePicture(bytes, ownLimits, image, error);
        return SUCCEEDED(hr) ? fillTexture(made, image, request, opaque, error) : hr;
    }
    if (SUCCEEDED(hr) && FAILED(hr = made->LockRect(0, &locked, nullptr, 0)))
        error = "the texture could not be written";
    // Decoding came first once: the picture's own faults are told before
    // the device's.
    if (FAILED(hr)) {
        Image decoded;
        std::string why;
        const HRESULT read = decodePicture(bytes, ownLimits, decoded, why);
        if (FAILED(read))
            error = why;
        return FAILED(read) ? read : hr;
    }
    const compat::texture::TargetTexels top = lockedTexels(locked, desc);
    KeyedRows rows(top, opaque, request.colorKey);
    if (!jpeg.decode(rows, error)) {
        made->UnlockRect(0);
        return readFailure(error);
    }
    hr = writeLowerLevels(made, top, nullptr, opaque, request.mipFilter, request.colorKey);
    if (FAILED(hr))
        error = "the texture could not be written";
    return hr;
}

void describe(const Image& image, UINT fileLevels, D3DXIMAGE_INFO& info)
{
    info.Width = image.width;
    info.Height = image.height;
    info.Depth = 1;
    info.MipLevels = fileLevels;
    info.Format = image.sourceFormat;
    info.ResourceType = D3DRTYPE_TEXTURE;
    info.ImageFileFormat = image.fileFormat;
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

    const Request request{width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey};
    Image image;
    std::string error;
    IDirect3DTexture8* made = nullptr;
    HRESULT hr = E_OUTOFMEMORY;
    UINT fileLevels = 1;
    try {
        const compat::image::SizeLimits limits = deviceLimits(device);
        compat::file::Bytes bytes;
        hr = readPictureFile(srcFile, bytes, error);
        if (SUCCEEDED(hr) && keepsOwnSize(request) && compat::image::isJpeg(bytes.begin(), bytes.size)) {
            hr = loadJpegAsItIs(device, limits, bytes, request, image, made, error);
        } else if (SUCCEEDED(hr)) {
            hr = decodePicture(bytes, pictureLimits(limits, width, height), image, error);
            bytes = {};
            fileLevels = static_cast<UINT>(1 + image.mips.size());
            D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
            if (SUCCEEDED(hr))
                hr = makeTexture(device, limits, image, request, made, textureFormat, error);
            if (SUCCEEDED(hr))
                hr = fillTexture(made, image, request, textureFormat == D3DFMT_X8R8G8B8, error);
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        error = "out of memory";
    }
    if (FAILED(hr)) {
        if (made)
            made->Release();
        report(srcFile, error);
        return hr;
    }

    if (srcInfo)
        describe(image, fileLevels, *srcInfo);
    *texture = made;
    return D3D_OK;
}

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo)
{
    if (!srcFile || !srcInfo)
        return D3DERR_INVALIDCALL;
    Image image;
    std::string error;
    HRESULT hr = E_OUTOFMEMORY;
    try {
        compat::file::Bytes bytes;
        hr = readPictureFile(srcFile, bytes, error);
        compat::image::SizeLimits limits;
        limits.headerOnly = true;
        if (SUCCEEDED(hr))
            hr = decodePicture(bytes, limits, image, error);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    describe(image, static_cast<UINT>(1 + image.mips.size()), *srcInfo);
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, LPDIRECT3DTEXTURE8* texture)
{
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
