// The in-memory device of the mesh, font and object-rule tests, on the
// shared base (FakeDeviceBase.h): a log of the calls a mesh draw makes, a
// count of each texture's bindings, and the screen-space quads the font
// sends painted in software (point-sampled, modulated, alpha-blended) into
// a plain pixel array. Made on the stack it lives where the test put it:
// its textures are counted at `live` with the buffers, hold no device, and
// the stage keeps no reference on them. Made with `new` and Counters it
// owns itself (the last Release deletes it), counts its textures there and
// lets each hold it, as the platform's resources do.
#pragma once

#include "FakeDeviceBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace fake {

enum class Op { SetTransform, SetMaterial, SetTexture, SetVertexShader, SetStreamSource, SetIndices, DrawIndexed };

struct Call {
    Op op;
    D3DMATRIX matrix{};
    D3DMATERIAL8 material{};
    IDirect3DBaseTexture8* texture = nullptr;
    DWORD stage = 0;
    DWORD value = 0;  // transform state, shader handle or stride
    const void* buffer = nullptr;
    UINT minIndex = 0, numVertices = 0, startIndex = 0, primitives = 0;
};

// Shared with the test so it can see the device's end.
struct Counters {
    int liveTextures = 0;
    bool deviceDestroyed = false;
};

class Device final : public DeviceBase {
public:
    // Living where the test put it; no pixels to paint.
    Device() : width(0), height(0), texturesHoldDevice(false) { weakBindings = true; }
    // Owning itself, painting a w by h frame. holdDevice: each texture keeps
    // a device reference, as the platform's resources do; off, none.
    Device(Counters& counters, UINT w = 800, UINT h = 600, bool holdDevice = true)
        : counters_(&counters), width(w), height(h), texturesHoldDevice(holdDevice),
          pixels(size_t(w) * h, 0xFF000000u)
    {
    }
    ~Device() override
    {
        if (boundTexture && !weakBindings)
            boundTexture->Release();
        if (counters_)
            counters_->deviceDestroyed = true;
    }

    Counters* counters_ = nullptr;
    UINT width, height;
    bool texturesHoldDevice;
    std::vector<DWORD> pixels;
    int textureCreations = 0;
    std::vector<Call> calls;
    std::map<IDirect3DBaseTexture8*, int> bindings;

    DWORD pixel(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void clear(DWORD color) { std::fill(pixels.begin(), pixels.end(), color); }

    ULONG Release() override
    {
        if (!counters_)
            return DeviceBase::Release();
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Plain textures of any format, one level when asked for 0.
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR color, float, DWORD) override
    {
        clear(color);
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override;

    // Logged, then kept as the base keeps them.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override
    {
        Call c{Op::SetTexture};
        c.stage = stage;
        c.texture = t;
        calls.push_back(c);
        ++bindings[t];
        return DeviceBase::SetTexture(stage, t);
    }
    HRESULT SetVertexShader(DWORD handle) override
    {
        Call c{Op::SetVertexShader};
        c.value = handle;
        calls.push_back(c);
        return DeviceBase::SetVertexShader(handle);
    }
    // Logged only.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override
    {
        Call c{Op::SetTransform};
        c.value = DWORD(state);
        c.matrix = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* m) override
    {
        Call c{Op::SetMaterial};
        c.material = *m;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitives) override
    {
        Call c{Op::DrawIndexed};
        c.value = DWORD(type);
        c.minIndex = minIndex;
        c.numVertices = numVertices;
        c.startIndex = startIndex;
        c.primitives = primitives;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* b, UINT stride) override
    {
        Call c{Op::SetStreamSource};
        c.buffer = b;
        c.value = stride;
        calls.push_back(c);
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* b, UINT) override
    {
        Call c{Op::SetIndices};
        c.buffer = b;
        calls.push_back(c);
        return D3D_OK;
    }
};

// No padding, device held when the device says so. Hands the last freed
// texture's memory to the next one, as allocators often do: a new atlas
// may well sit where the old one was.
class ReusedTexture final : public Texture {
public:
    using Texture::Texture;

    static void* operator new(size_t size)
    {
        if (spare_ && size == sizeof(ReusedTexture)) {
            void* p = spare_;
            spare_ = nullptr;
            return p;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p)
    {
        if (!spare_) {
            spare_ = p;
            return;
        }
        ::operator delete(p);
    }

private:
    ~ReusedTexture() override = default;
    static inline void* spare_ = nullptr;
};

inline HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DTexture8** texture)
{
    ++textureCreations;
    Texture::Options options;
    options.holdDevice = texturesHoldDevice;
    int* count = counters_ ? &counters_->liveTextures : &live;
    *texture = new ReusedTexture(this, count, w, h, levels ? levels : 1, usage, format, pool, options);
    return D3D_OK;
}

// Axis-aligned quads only (what the font sends): each pair of triangles is
// filled over the pixels whose centres lie inside their bounding box. Pixel
// centres are on whole coordinates; a centre on the left or top edge is in,
// one on the right or bottom edge out, and each pixel samples at its centre.
inline HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    struct V {
        float x, y, z, rhw;
        DWORD color;
        float u, v;
    };
    if (type != D3DPT_TRIANGLELIST || stride != sizeof(V) || count % 2 != 0)
        return D3DERR_INVALIDCALL;
    DeviceBase::DrawPrimitiveUP(type, count, data, stride);
    const auto* tex = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(boundTexture));
    const V* v = static_cast<const V*>(data);
    for (UINT q = 0; q < count / 2; ++q, v += 6) {
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        float u0 = v[0].u, u1 = v[0].u, t0 = v[0].v, t1 = v[0].v;
        for (int i = 1; i < 6; ++i) {
            if (v[i].x < x0) { x0 = v[i].x; u0 = v[i].u; }
            if (v[i].x > x1) { x1 = v[i].x; u1 = v[i].u; }
            if (v[i].y < y0) { y0 = v[i].y; t0 = v[i].v; }
            if (v[i].y > y1) { y1 = v[i].y; t1 = v[i].v; }
        }
        for (int py = std::max(0, int(std::ceil(y0))); py < int(height) && float(py) < y1; ++py) {
            for (int px = std::max(0, int(std::ceil(x0))); px < int(width) && float(px) < x1; ++px) {
                const float u = u0 + (u1 - u0) * ((float(px) - x0) / (x1 - x0));
                const float t = t0 + (t1 - t0) * ((float(py) - y0) / (y1 - y0));
                DWORD texel = 0xFFFFFFFFu;
                if (tex) {
                    const Texture::Level& level = tex->levels[0];
                    const int tx = std::clamp(int(std::floor(u * level.width)), 0, int(level.width) - 1);
                    const int ty = std::clamp(int(std::floor(t * level.height)), 0, int(level.height) - 1);
                    texel = tex->texel(0, UINT(tx), UINT(ty));
                }
                const DWORD c = v[0].color;
                auto channel = [](DWORD a, DWORD b, int shift) {
                    return (((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) + 127) / 255;
                };
                const DWORD sa = channel(texel, c, 24);
                DWORD& dst = pixels[size_t(py) * width + px];
                DWORD out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const DWORD s = channel(texel, c, shift);
                    const DWORD d = (dst >> shift) & 0xFF;
                    out |= ((s * sa + d * (255 - sa) + 127) / 255) << shift;
                }
                dst = out;
            }
        }
    }
    return D3D_OK;
}

// The states that hold a value other than 0, the fake's starting value.
template <typename Map> Map setStates(Map states)
{
    std::erase_if(states, [](const auto& kv) { return kv.second == 0; });
    return states;
}

} // namespace fake
