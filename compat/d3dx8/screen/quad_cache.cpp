// Repeated screen-space draws from vertex buffers made for them (quad_cache.h).
#include "quad_cache.h"

#include "primitive_count.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace compat_d3dx8 {
namespace {

// Eight bytes at a time, the tail a byte at a time; only ever compared with
// the hashes of this process.
uint64_t hashBytes(const unsigned char* p, size_t size)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = size * kMultiplier;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ p[i]) * kMultiplier;
    return h ^ (h >> 32);
}

} // namespace

QuadCache::~QuadCache()
{
    for (Entry& entry : entries_)
        forget(entry);
}

void QuadCache::forget(Entry& entry)
{
    if (entry.buffer)
        entry.buffer->Release();
    entry.buffer = nullptr;
    entry.bytes.clear();
    entry.lastUse = 0;
}

bool QuadCache::fill(IDirect3DDevice8* device, Entry& entry, const void* vertices, size_t size)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(UINT(size), D3DUSAGE_WRITEONLY, entry.fvf, D3DPOOL_MANAGED, &buffer)) ||
        !buffer)
        return false;
    BYTE* data = nullptr;
    if (FAILED(buffer->Lock(0, UINT(size), &data, 0)) || !data) {
        buffer->Release();
        return false;
    }
    std::memcpy(data, vertices, size);
    buffer->Unlock();
    try {
        const auto* bytes = static_cast<const unsigned char*>(vertices);
        entry.bytes.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        buffer->Release();
        return false;
    }
    entry.buffer = buffer;
    return true;
}

HRESULT QuadCache::draw(IDirect3DDevice8* device, DWORD fvf, D3DPRIMITIVETYPE type, UINT primitives,
                        const void* vertices, UINT stride)
{
    const size_t size = size_t{compat::primitiveVertexCount(type, primitives)} * stride;
    if (!vertices || size == 0 || size > std::numeric_limits<UINT>::max())
        return device->DrawPrimitiveUP(type, primitives, vertices, stride);

    const uint64_t hash = hashBytes(static_cast<const unsigned char*>(vertices), size);
    const auto same = [&](const Entry& e) {
        return e.lastUse != 0 && e.hash == hash && e.fvf == fvf && e.type == type && e.primitives == primitives &&
               e.stride == stride;
    };
    const auto found = std::find_if(entries_.begin(), entries_.end(), same);
    ++clock_;
    if (found == entries_.end()) {
        // First sighting: remembered, not kept.
        Entry& entry = *std::min_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        forget(entry);
        entry.lastUse = clock_;
        entry.hash = hash;
        entry.fvf = fvf;
        entry.type = type;
        entry.primitives = primitives;
        entry.stride = stride;
        return device->DrawPrimitiveUP(type, primitives, vertices, stride);
    }

    Entry& entry = *found;
    entry.lastUse = clock_;
    if (entry.buffer) {
        // The hash only finds the entry; the bytes decide.
        if (std::memcmp(entry.bytes.data(), vertices, size) != 0)
            return device->DrawPrimitiveUP(type, primitives, vertices, stride);
    } else if (!fill(device, entry, vertices, size)) {
        return device->DrawPrimitiveUP(type, primitives, vertices, stride);
    }
    device->SetStreamSource(0, entry.buffer, stride);
    const HRESULT hr = device->DrawPrimitive(type, 0, primitives);
    device->SetStreamSource(0, nullptr, 0);
    return hr;
}

} // namespace compat_d3dx8
