// The process-wide cache of font entries, keyed by device and description.
// Each entry holds one device reference, so an idle entry (no font uses it)
// outlives its last font and a font made again next frame finds its face and
// atlas ready. Rule for the device's lifetime: whenever a font is made or
// released, a device whose only references are the cache's own (one per
// entry plus what its atlas textures hold) is going away, and its entries
// are freed then (so a device released before its last font, as the game
// does, ends with that font); at most kMaxIdleEntries idle entries are kept,
// and whatever is left idle at exit is given back then. One thread only.
#include "font_internal.h"

#include <algorithm>
#include <cctype>

namespace compat_font {

namespace {

constexpr size_t kMaxIdleEntries = 8;

struct Cache {
    std::vector<std::unique_ptr<FontEntry>> entries;
    uint64_t clock = 0;
    CacheStats stats;

    ~Cache()
    {
        // At exit: give back what the cache holds for idle entries. Entries a
        // leaked font still points at are left alone.
        dropIdle();
        for (auto& entry : entries)
            (void)entry.release();
    }

    void dropIdle()
    {
        std::erase_if(entries, [](const std::unique_ptr<FontEntry>& e) { return e->users == 0; });
    }
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

ULONG referenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Frees the device's entries when nothing but the cache holds the device.
void sweepDevice(Cache& c, IDirect3DDevice8* device)
{
    ULONG owned = 0;
    for (const auto& e : c.entries) {
        if (e->device != device)
            continue;
        if (e->users > 0)
            return;
        owned += 1 + (e->texture ? e->deviceRefsPerTexture : 0);
    }
    if (owned == 0 || referenceCount(device) > owned)
        return;
    // Each entry gives back its texture before its device reference, so the
    // last texture goes before the device does.
    std::erase_if(c.entries, [device](const std::unique_ptr<FontEntry>& e) { return e->device == device; });
}

void sweepAll(Cache& c)
{
    std::vector<IDirect3DDevice8*> devices;
    for (const auto& e : c.entries)
        if (std::find(devices.begin(), devices.end(), e->device) == devices.end())
            devices.push_back(e->device);
    for (IDirect3DDevice8* d : devices)
        sweepDevice(c, d);
}

void trimIdle(Cache& c)
{
    for (;;) {
        size_t idle = 0;
        auto oldest = c.entries.end();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if ((*it)->users > 0)
                continue;
            ++idle;
            if (oldest == c.entries.end() || (*it)->lastUse < (*oldest)->lastUse)
                oldest = it;
        }
        if (idle <= kMaxIdleEntries)
            return;
        c.entries.erase(oldest);
    }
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

void noteFaceLookup() { ++cache().stats.faceLookups; }
void noteRasterisedGlyph() { ++cache().stats.rasterisedGlyphs; }
void noteTextureCreated() { ++cache().stats.textureCreations; }
void noteTextureUpload() { ++cache().stats.textureUploads; }

bool sameDescription(const LOGFONTA& a, const LOGFONTA& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           sameFaceName(a.lfFaceName, b.lfFaceName);
}

HRESULT acquireEntry(IDirect3DDevice8* device, const LOGFONTA& desc, FontEntry** out)
{
    *out = nullptr;
    Cache& c = cache();
    sweepAll(c);
    for (auto& e : c.entries) {
        if (e->device == device && sameDescription(e->desc, desc)) {
            ++e->users;
            e->lastUse = ++c.clock;
            *out = e.get();
            return D3D_OK;
        }
    }
    auto entry = std::make_unique<FontEntry>();
    entry->desc = desc;
    if (!entry->prepare())
        return E_FAIL;
    device->AddRef();
    entry->device = device;
    entry->users = 1;
    entry->lastUse = ++c.clock;
    *out = entry.get();
    c.entries.push_back(std::move(entry));
    return D3D_OK;
}

void releaseEntry(FontEntry* entry)
{
    Cache& c = cache();
    if (entry->users > 0)
        --entry->users;
    entry->lastUse = ++c.clock;
    trimIdle(c);
}

void sweepDeviceEntries(IDirect3DDevice8* device) { sweepDevice(cache(), device); }

CacheStats cacheStats()
{
    CacheStats s = cache().stats;
    s.entries = cache().entries.size();
    return s;
}

void dropIdleEntries() { cache().dropIdle(); }

} // namespace compat_font
