// The process-wide cache of font entries, keyed by description, and of the
// devices' atlases, keyed by device and entry. The rule that holds on any
// device: the cache holds no device and no device object of its own. An
// atlas texture lives while a font of its device uses it, and each font
// holds its device, so a device is freed when the application's last
// reference and its last font are gone, with nothing for the cache to notice.
// An entry no font uses stays idle (glyph bitmaps only), so a font made again
// next frame finds its face and glyphs ready; at most kMaxIdleEntries idle
// entries are kept, and whatever is left idle at exit is given back then.
// A description no face fits is said once on standard error and remembered,
// so asking again costs no search. One thread only.
#include "font_cache.h"
#include "printable_name.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace compat_font {

Cache& cache()
{
    static Cache instance;
    return instance;
}

namespace {

void reportNoFace(const LOGFONTA& desc)
{
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, desc.lfFaceName, LF_FACESIZE);
    std::fprintf(stderr, "d3dx8: no font face found for \"%s\" (height %ld); text in it is not drawn\n",
                 compat::printableName(compat::shortenedName(name)).c_str(), static_cast<long>(desc.lfHeight));
}

bool sameFaceName(const char* a, const char* b)
{
    for (size_t i = 0; i < LF_FACESIZE; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
    return true;
}

} // namespace

void noteFaceLookup() { ++cache().counters.faceLookups; }
void noteRasterisedGlyph() { ++cache().counters.rasterisedGlyphs; }
void noteTextureCreated() { ++cache().counters.textureCreations; }
void noteTextureUpload() { ++cache().counters.textureUploads; }

bool sameDescription(const LOGFONTA& a, const LOGFONTA& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           sameFaceName(a.lfFaceName, b.lfFaceName);
}

HRESULT acquireAtlas(IDirect3DDevice8* device, const LOGFONTA& desc, DeviceAtlas** out)
{
    *out = nullptr;
    Cache& c = cache();
    FontEntry* entry = c.findEntry(desc);
    if (!entry) {
        if (c.knownFaceless(desc))
            return E_FAIL;
        auto made = std::make_unique<FontEntry>();
        made->desc = desc;
        if (!made->prepare()) {
            c.faceless.push_back(desc);
            reportNoFace(desc);
            return E_FAIL;
        }
        entry = made.get();
        c.entries.push_back(std::move(made));
    }
    ++entry->users;
    entry->lastUse = ++c.clock;

    for (auto& atlas : c.atlases) {
        if (atlas->device == device && atlas->entry == entry) {
            ++atlas->users;
            *out = atlas.get();
            return D3D_OK;
        }
    }
    auto atlas = std::make_unique<DeviceAtlas>();
    atlas->device = device;
    atlas->entry = entry;
    atlas->users = 1;
    *out = atlas.get();
    c.atlases.push_back(std::move(atlas));
    return D3D_OK;
}

void releaseAtlas(DeviceAtlas* atlas)
{
    Cache& c = cache();
    FontEntry* entry = atlas->entry;
    if (--atlas->users == 0)
        std::erase_if(c.atlases, [atlas](const std::unique_ptr<DeviceAtlas>& a) { return a.get() == atlas; });
    if (entry->users > 0)
        --entry->users;
    entry->lastUse = ++c.clock;
    c.trimIdle();
}

} // namespace compat_font
