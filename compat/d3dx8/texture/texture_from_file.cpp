// Textures from picture files, written one way: the picture decoded, the
// colour key matched on its pixels as the file gives them, level 0 written
// (copied, or resampled when the caller asks for another size), then the
// levels below it (the file's own, or box-filtered from the one above). A
// JPEG that keeps its own size (the game's pictures) is decoded straight
// into the locked level 0, keyed as its rows come. Only 32-bit texture
// formats are made; another request gets A8R8G8B8.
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

using compat::LoadFailure;
using compat::image::Image;
using compat::texture::TargetTexels;

// What the call asks for besides the file.
struct Request {
    UINT width, height, mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

// Why a load failed: the kind, the device's own result where it refused,
// and the words for the message.
struct Failure {
    LoadFailure kind = LoadFailure::None;
    HRESULT device = E_FAIL;
    std::string why;

    HRESULT set(LoadFailure failed, std::string words, HRESULT deviceResult = E_FAIL)
    {
        kind = failed;
        why = std::move(words);
        device = deviceResult;
        return result();
    }
    HRESULT result() const
    {
        switch (kind) {
        case LoadFailure::None: return D3D_OK;
        case LoadFailure::File: return D3DERR_NOTFOUND;
        case LoadFailure::Data: return D3DXERR_INVALIDDATA;
        case LoadFailure::Memory: return E_OUTOFMEMORY;
        case LoadFailure::Device: return device;
        }
        return E_FAIL;
    }
};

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

TargetTexels lockedTexels(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc)
{
    return {static_cast<std::uint32_t*>(locked.pBits), desc.Width, desc.Height,
            static_cast<std::size_t>(locked.Pitch) / sizeof(std::uint32_t)};
}

TargetTexels packedTexels(std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height)
{
    return {pixels.data(), width, height, width};
}

// The key: exact matches of it (alpha included) turn transparent black; 0
// keys nothing. Then the format's alpha, for an opaque one, on every texel.
void keyTexels(TargetTexels texels, D3DCOLOR colorKey, std::uint32_t alpha)
{
    if (colorKey == 0 && alpha == 0)
        return;
    for (std::uint32_t y = 0; y < texels.height; ++y) {
        std::uint32_t* row = texels.texels + std::size_t{y} * texels.pitch;
        for (std::uint32_t x = 0; x < texels.width; ++x)
            row[x] = (row[x] == colorKey && colorKey != 0 ? 0u : row[x]) | alpha;
    }
}

void copyTexels(TargetTexels target, const std::vector<std::uint32_t>& pixels)
{
    for (std::uint32_t y = 0; y < target.height; ++y)
        std::memcpy(target.texels + std::size_t{y} * target.pitch, pixels.data() + std::size_t{y} * target.width,
                    std::size_t{target.width} * sizeof(std::uint32_t));
}

// Each level below the top from the file's own levels where it has them at
// this size (keyed already), else boxed down from the one above it while
// that one is still locked, so every level is locked, written and unlocked
// (uploaded) once, with no copy of its own. Level 0 comes locked and
// written as `above`; every level is unlocked on return. fileMips may be
// null.
HRESULT writeLowerLevels(IDirect3DTexture8* texture, TargetTexels above,
                         const std::vector<std::vector<std::uint32_t>>* fileMips, DWORD mipFilter)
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
            const TargetTexels level = lockedTexels(locked, desc);
            const std::vector<std::uint32_t>* own =
                fileMips && i - 1 < fileMips->size() ? &(*fileMips)[i - 1] : nullptr;
            if (own && own->size() == std::size_t{level.width} * level.height)
                copyTexels(level, *own);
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

// A decoded picture into every level of the texture: key, level 0, mips.
// The key is matched on the pixels as the file gives them, before any
// resampling, so only exact colours turn transparent.
HRESULT writePicture(IDirect3DTexture8* texture, Image& picture, const Request& request, bool opaque)
{
    D3DSURFACE_DESC desc{};
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0u;
    const bool ownSize = desc.Width == picture.width && desc.Height == picture.height;
    // The format's alpha goes on with the key where nothing is resampled;
    // the file's own levels fit only a texture of the file's size.
    keyTexels(packedTexels(picture.pixels, picture.width, picture.height), request.colorKey, ownSize ? alpha : 0);
    if (ownSize) {
        std::uint32_t w = picture.width, h = picture.height;
        for (std::vector<std::uint32_t>& mip : picture.mips) {
            w = std::max<std::uint32_t>(1, w / 2), h = std::max<std::uint32_t>(1, h / 2);
            if (mip.size() == std::size_t{w} * h)
                keyTexels(packedTexels(mip, w, h), request.colorKey, alpha);
        }
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(hr = texture->LockRect(0, &locked, nullptr, 0)))
        return hr;
    const TargetTexels top = lockedTexels(locked, desc);
    if (ownSize) {
        copyTexels(top, picture.pixels);
    } else {
        const compat::texture::Level resampled = compat::texture::resample(
            {picture.width, picture.height, std::move(picture.pixels)}, desc.Width, desc.Height, request.filter);
        copyTexels(top, resampled.pixels);
        keyTexels(top, 0, alpha);
    }
    picture.pixels = {};
    return writeLowerLevels(texture, top, ownSize ? &picture.mips : nullptr, request.mipFilter);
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

bool ownSide(UINT requested) { return requested == 0 || requested == D3DX_DEFAULT; }
UINT side(UINT requested, UINT own) { return ownSide(requested) ? own : requested; }
bool keepsOwnSize(const Request& request) { return ownSide(request.width) && ownSide(request.height); }

// A picture that is to keep its own size as a texture must fit the device,
// so a larger one is refused from its header, before it is decoded.
compat::image::SizeLimits pictureLimits(const compat::image::SizeLimits& device, const Request& request)
{
    compat::image::SizeLimits limits;
    if (ownSide(request.width))
        limits.maxWidth = device.maxWidth;
    if (ownSide(request.height))
        limits.maxHeight = device.maxHeight;
    return limits;
}

// The bytes of the file behind a texture name.
bool readPictureFile(const char* srcFile, compat::file::Bytes& bytes, Failure& failure)
{
    bool missing = false;
    const std::string path = compat::texture::resolveName(srcFile, &missing);
    LoadFailure kind = LoadFailure::File;
    std::string error;
    if (missing) {
        failure.set(kind, compat::file::notFoundError());
        return false;
    }
    if (compat::file::readWhole(path.c_str(), bytes, error, compat::image::kMaxFileBytes, &kind))
        return true;
    failure.set(kind, error);
    return false;
}

bool decodePicture(const compat::file::Bytes& bytes, const compat::image::SizeLimits& limits, Image& image,
                   Failure& failure)
{
    LoadFailure kind = LoadFailure::Data;
    std::string error;
    if (compat::image::readImage(bytes.begin(), bytes.size, image, error, limits, &kind))
        return true;
    failure.set(kind, error);
    return false;
}

// The texture the call asks for, of the picture whose sizes and formats
// (not pixels) image holds.
bool makeTexture(LPDIRECT3DDEVICE8 device, const compat::image::SizeLimits& limits, const Image& image,
                 const Request& request, IDirect3DTexture8*& made, bool& opaque, Failure& failure)
{
    // Any size up to the device's largest: the file's own size is kept.
    const UINT targetWidth = side(request.width, image.width), targetHeight = side(request.height, image.height);
    std::string error;
    if (!compat::image::checkSize(targetWidth, targetHeight, limits, error)) {
        failure.set(LoadFailure::Device, error, D3DERR_INVALIDCALL);
        return false;
    }
    const UINT fullChain = compat::texture::fullChainLength(targetWidth, targetHeight);
    const UINT levels = (request.mipLevels == 0 || request.mipLevels == D3DX_DEFAULT)
                            ? fullChain
                            : std::min(request.mipLevels, fullChain);
    const D3DFORMAT format = chooseFormat(request.format, request.colorKey, image);
    opaque = format == D3DFMT_X8R8G8B8;
    const HRESULT hr = device->CreateTexture(targetWidth, targetHeight, levels, request.usage, format, request.pool,
                                             &made);
    if (SUCCEEDED(hr) && made)
        return true;
    if (hr == E_OUTOFMEMORY)
        failure.set(LoadFailure::Memory, "out of memory");
    else if (hr == D3DERR_OUTOFVIDEOMEMORY)
        failure.set(LoadFailure::Device, "out of memory", hr);
    else
        failure.set(LoadFailure::Device, "the device made no texture", FAILED(hr) ? hr : E_FAIL);
    return false;
}

bool written(HRESULT hr, Failure& failure)
{
    if (SUCCEEDED(hr))
        return true;
    failure.set(LoadFailure::Device, "the texture could not be written", hr);
    return false;
}

// Rows the decoder has just left in the locked level 0, keyed while they
// are still in cache.
class KeyedRows final : public compat::image::JpegRows {
public:
    KeyedRows(TargetTexels level, bool opaque, D3DCOLOR colorKey)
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
        keyTexels({level_.texels + std::size_t{y} * level_.pitch, level_.width, count, level_.pitch}, colorKey_,
                  alpha_);
    }

private:
    TargetTexels level_;
    std::uint32_t alpha_;
    D3DCOLOR colorKey_;
};

// A JPEG that keeps its own size: the header gives the texture's size, and
// the rows are decoded straight into its locked level 0, with no buffer of
// the picture's size between. A device that gives another size gets the
// picture decoded whole and resampled, as any other size is.
bool loadJpegAsItIs(LPDIRECT3DDEVICE8 device, const compat::image::SizeLimits& limits,
                    const compat::file::Bytes& bytes, const Request& request, Image& image,
                    IDirect3DTexture8*& made, Failure& failure)
{
    const compat::image::SizeLimits ownLimits = pictureLimits(limits, request);
    compat::image::JpegDecoder jpeg;
    std::string error;
    const auto jpegFailed = [&]() {
        failure.set(jpeg.outOfMemory() ? LoadFailure::Memory : LoadFailure::Data, error);
        return false;
    };
    if (!jpeg.readHeader(bytes.begin(), bytes.size, image, error, ownLimits))
        return jpegFailed();
    bool opaque = false;
    if (!makeTexture(device, limits, image, request, made, opaque, failure))
        return false;
    D3DSURFACE_DESC desc{};
    if (!written(made->GetLevelDesc(0, &desc), failure))
        return false;
    if (desc.Width != image.width || desc.Height != image.height)
        return decodePicture(bytes, ownLimits, image, failure) &&
               written(writePicture(made, image, request, opaque), failure);
    D3DLOCKED_RECT locked{};
    if (!written(made->LockRect(0, &locked, nullptr, 0), failure))
        return false;
    const TargetTexels top = lockedTexels(locked, desc);
    KeyedRows rows(top, opaque, request.colorKey);
    if (!jpeg.decode(rows, error)) {
        made->UnlockRect(0);
        return jpegFailed();
    }
    return written(writeLowerLevels(made, top, nullptr, request.mipFilter), failure);
}

bool loadPicture(LPDIRECT3DDEVICE8 device, const compat::image::SizeLimits& limits, compat::file::Bytes& bytes,
                 const Request& request, Image& image, IDirect3DTexture8*& made, Failure& failure)
{
    if (!decodePicture(bytes, pictureLimits(limits, request), image, failure))
        return false;
    bytes = {};
    bool opaque = false;
    return makeTexture(device, limits, image, request, made, opaque, failure) &&
           written(writePicture(made, image, request, opaque), failure);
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
    Failure failure;
    IDirect3DTexture8* made = nullptr;
    try {
        const compat::image::SizeLimits limits = deviceLimits(device);
        compat::file::Bytes bytes;
        if (readPictureFile(srcFile, bytes, failure)) {
            if (keepsOwnSize(request) && compat::image::isJpeg(bytes.begin(), bytes.size))
                loadJpegAsItIs(device, limits, bytes, request, image, made, failure);
            else
                loadPicture(device, limits, bytes, request, image, made, failure);
        }
    } catch (const std::bad_alloc&) {
        failure.set(LoadFailure::Memory, "out of memory");
    }
    if (failure.kind != LoadFailure::None) {
        if (made)
            made->Release();
        report(srcFile, failure.why);
        return failure.result();
    }
    if (srcInfo)
        describe(image, static_cast<UINT>(1 + image.mips.size()), *srcInfo);
    *texture = made;
    return D3D_OK;
}

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo)
{
    if (!srcFile || !srcInfo)
        return D3DERR_INVALIDCALL;
    Image image;
    Failure failure;
    try {
        compat::file::Bytes bytes;
        compat::image::SizeLimits limits;
        limits.headerOnly = true;
        if (readPictureFile(srcFile, bytes, failure))
            decodePicture(bytes, limits, image, failure);
    } catch (const std::bad_alloc&) {
        failure.set(LoadFailure::Memory, "out of memory");
    }
    if (failure.kind != LoadFailure::None)
        return failure.result();
    describe(image, static_cast<UINT>(1 + image.mips.size()), *srcInfo);
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE8 device, LPCSTR srcFile, LPDIRECT3DTEXTURE8* texture)
{
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
