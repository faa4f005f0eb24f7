// The cache probe: reads the font layer's cache record (font_cache.h) and
// finds a font's atlas there by the font's own device and description.
#include "font_cache_probe.h"

#include "font_cache.h"

namespace compat_font {

CacheStats cacheStats()
{
    const Cache& c = cache();
    CacheStats s;
    static_cast<CacheCounters&>(s) = c.counters;
    s.entries = c.entries.size();
    s.atlases = c.atlases.size();
    return s;
}

void dropIdleEntries() { cache().dropIdle(); }

// A device keeps one atlas for each description its fonts use.
const DeviceAtlas* atlasOf(ID3DXFont* font)
{
    if (!font)
        return nullptr;
    LOGFONTA desc{};
    IDirect3DDevice8* device = nullptr;
    if (FAILED(font->GetLogFont(&desc)) || FAILED(font->GetDevice(&device)))
        return nullptr;
    device->Release();  // only its address is compared
    for (const auto& atlas : cache().atlases)
        if (atlas->device == device && sameDescription(atlas->entry->desc, desc))
            return atlas.get();
    return nullptr;
}

const FontEntry* entryOf(ID3DXFont* font)
{
    const DeviceAtlas* atlas = atlasOf(font);
    return atlas ? atlas->entry : nullptr;
}

} // namespace compat_font
