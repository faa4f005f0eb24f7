// What tests read of the font layer's cache: how much work it did, and the
// entry and atlas behind a font. Part of the test-only library
// compat_test_hooks; the shipped program carries none of it.
#pragma once

#include <d3dx8.h>

#include "font_internal.h"

#include <cstddef>

namespace compat_font {

struct CacheStats : CacheCounters {
    size_t entries = 0;
    size_t atlases = 0; // device atlases alive (each holds one texture)
};
CacheStats cacheStats();
// Frees every entry no font uses.
void dropIdleEntries();

// The entry and atlas behind a font this library made; null for none.
const FontEntry* entryOf(ID3DXFont* font);
const DeviceAtlas* atlasOf(ID3DXFont* font);

} // namespace compat_font
