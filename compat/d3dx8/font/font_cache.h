// The font cache's own record, for font_cache.cpp and the test-only cache
// probe (compat/testing), which reads it through cache() and nothing else.
#pragma once

#include "font_internal.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace compat_font {

constexpr size_t kMaxIdleEntries = 8;

struct Cache {
    std::vector<std::unique_ptr<FontEntry>> entries;
    std::vector<std::unique_ptr<DeviceAtlas>> atlases;
    std::vector<LOGFONTA> faceless; // descriptions no face fits
    uint64_t clock = 0;
    CacheCounters counters;

    ~Cache()
    {
        // At exit: give back the idle entries. Entries and atlases a leaked
        // font still points at are left alone.
        dropIdle();
        for (auto& atlas : atlases)
            (void)atlas.release();
        for (auto& entry : entries)
            (void)entry.release();
    }

    void dropIdle()
    {
        std::erase_if(entries, [](const std::unique_ptr<FontEntry>& e) { return e->users == 0; });
    }

    void trimIdle()
    {
        for (;;) {
            size_t idle = 0;
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if ((*it)->users > 0)
                    continue;
                ++idle;
                if (oldest == entries.end() || (*it)->lastUse < (*oldest)->lastUse)
                    oldest = it;
            }
            if (idle <= kMaxIdleEntries)
                return;
            entries.erase(oldest);
        }
    }

    FontEntry* findEntry(const LOGFONTA& desc)
    {
        for (auto& e : entries)
            if (sameDescription(e->desc, desc))
                return e.get();
        return nullptr;
    }

    bool knownFaceless(const LOGFONTA& desc)
    {
        return std::any_of(faceless.begin(), faceless.end(),
                           [&](const LOGFONTA& f) { return sameDescription(f, desc); });
    }
};

// The process-wide cache.
Cache& cache();

} // namespace compat_font
