// Texts and sprite quads drawn again as they were come from a vertex buffer
// of the object's own (quad_cache.h): on a device that records whether each
// draw came from a buffer or a user pointer, with which bytes, and what
// stream 0 holds after it.
#include "FakeDeviceBase.h"
#include "font_cache_probe.h"
#include "quad_cache.h"

#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class Buffer final : public fake::Buffer<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER> {
public:
    Buffer(IDirect3DDevice8* d, UINT size, DWORD u, DWORD f, D3DPOOL p, bool failLock)
        : fake::Buffer<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER>(d, size, u, p), fvf(f), failLock_(failLock)
    {
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvf};
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override
    {
        return failLock_ ? D3DERR_INVALIDCALL : fake::Buffer<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER>::Lock(offset, size, data, flags);
    }
    DWORD fvf;

private:
    bool failLock_;
};

struct Draw {
    bool fromBuffer;
    D3DPRIMITIVETYPE type;
    UINT primitives;
    DWORD fvf;
    std::vector<std::uint8_t> vertices;
};

class RecordingDevice final : public fake::DeviceBase {
public:
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        *texture = new fake::Texture(this, &live, w, h, levels ? levels : 1, usage, format, pool, {});
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override
    {
        ++buffersAsked;
        if (failBuffers)
            return D3DERR_OUTOFVIDEOMEMORY;
        EXPECT_EQ(usage, DWORD(D3DUSAGE_WRITEONLY));
        EXPECT_EQ(pool, D3DPOOL_MANAGED);
        EXPECT_EQ(fvf, kScreenFvf);
        auto* b = new Buffer(this, length, usage, fvf, pool, failLocks);
        b->live = &buffersAlive;
        ++buffersAlive;
        *out = b;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT number, IDirect3DVertexBuffer8* b, UINT stride) override
    {
        if (number == 0) {
            stream = static_cast<Buffer*>(b);
            streamStride = stride;
        }
        return D3D_OK;
    }
    // As the platform does, the user-pointer draw leaves stream 0 unset.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* data, UINT stride) override
    {
        fake::DeviceBase::DrawPrimitiveUP(type, primitives, data, stride);
        const fake::DrawCall& d = draws.back();
        log.push_back({false, type, primitives, vertexShader, d.vertices});
        stream = nullptr;
        streamStride = 0;
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT primitives) override
    {
        const UINT count = type == D3DPT_TRIANGLESTRIP ? primitives + 2 : primitives * 3;
        if (!stream || size_t(start + count) * streamStride > stream->bytes.size())
            return D3DERR_INVALIDCALL;
        const std::uint8_t* p = stream->bytes.data() + size_t(start) * streamStride;
        log.push_back({true, type, primitives, vertexShader, {p, p + size_t(count) * streamStride}});
        return D3D_OK;
    }

    std::vector<Draw> log;
    Buffer* stream = nullptr;
    UINT streamStride = 0;
    int buffersAsked = 0;
    int buffersAlive = 0;
    bool failLocks = false;
};

LOGFONTA hudFont()
{
    LOGFONTA lf{};
    lf.lfHeight = 28;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    return lf;
}

class RepeatedDraws : public ::testing::Test {
protected:
    void SetUp() override
    {
        const LOGFONTA lf = hudFont();
        ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &font), D3D_OK);
        // A scene's format and a mesh's buffer on stream 0 before the 2D draws.
        device.SetVertexShader(kMeshFvf);
        meshBuffer = new Buffer(&device, 64, 0, kMeshFvf, D3DPOOL_MANAGED, false);
        meshBuffer->live = &meshBuffers;
    }
    void TearDown() override
    {
        if (font) {
            EXPECT_EQ(font->Release(), 0u);
        }
        EXPECT_EQ(device.buffersAlive, 0) << "every buffer goes with its object";
        meshBuffer->Release();
        compat_font::dropIdleEntries();
        EXPECT_EQ(device.live, 0);
    }

    // One status text as the game's label draws it, in its own bracket.
    const Draw& text(const char* s, D3DCOLOR colour = 0xFF3232FF, LONG x = 680)
    {
        device.SetStreamSource(0, meshBuffer, 24);
        RECT r{x, 20, 0, 0};
        font->Begin();
        EXPECT_GT(font->DrawTextA(s, -1, &r, DT_CENTER, colour), 0);
        font->End();
        EXPECT_EQ(device.stream, nullptr) << s;
        EXPECT_EQ(device.vertexShader, kMeshFvf) << "the caller's format put back";
        return device.log.back();
    }

    RecordingDevice device;
    ID3DXFont* font = nullptr;
    Buffer* meshBuffer = nullptr;
    int meshBuffers = 1;
};

TEST_F(RepeatedDraws, ATextDrawnAgainComesFromItsBufferWithTheSameVertices)
{
    const Draw first = text("Health: 100");
    EXPECT_FALSE(first.fromBuffer);
    EXPECT_EQ(device.buffersAsked, 0) << "nothing made for a text seen once";

    const Draw second = text("Health: 100");
    EXPECT_TRUE(second.fromBuffer);
    EXPECT_EQ(second.type, first.type);
    EXPECT_EQ(second.primitives, first.primitives);
    EXPECT_EQ(second.fvf, kScreenFvf);
    EXPECT_EQ(second.vertices, first.vertices);

    const Draw third = text("Health: 100");
    EXPECT_TRUE(third.fromBuffer);
    EXPECT_EQ(third.vertices, first.vertices);
    EXPECT_EQ(device.buffersAsked, 1) << "made once";
}

TEST_F(RepeatedDraws, AnythingChangedIsUploadedAgain)
{
    struct Case {
        const char* what;
        const char* text;
        D3DCOLOR colour;
        LONG x;
    };
    const Case cases[] = {
        {"another figure", "Score: 11", 0xFF3232FF, 680},
        {"another colour", "Score: 10", 0xFFFF3232, 680},
        {"only the alpha", "Score: 10", 0xFE3232FF, 680},
        {"another place", "Score: 10", 0xFF3232FF, 682},
    };
    text("Score: 10");
    ASSERT_TRUE(text("Score: 10").fromBuffer);
    for (const Case& c : cases) {
        const Draw changed = text(c.text, c.colour, c.x);
        EXPECT_FALSE(changed.fromBuffer) << c.what;
        EXPECT_TRUE(text("Score: 10").fromBuffer) << c.what << ": the old text keeps its buffer";
    }
}

TEST_F(RepeatedDraws, ABufferThatCannotBeHadLeavesTheDrawToTheUpload)
{
    const Draw first = text("FPS: 60.000000");
    for (bool failLocks : {false, true}) {
        device.failBuffers = !failLocks;
        device.failLocks = failLocks;
        const Draw refused = text("FPS: 60.000000");
        EXPECT_FALSE(refused.fromBuffer) << (failLocks ? "lock" : "create");
        EXPECT_EQ(refused.vertices, first.vertices);
        EXPECT_EQ(device.buffersAlive, 0) << "none half made";
    }
    device.failBuffers = device.failLocks = false;
    EXPECT_TRUE(text("FPS: 60.000000").fromBuffer) << "made once it can be";
}

TEST_F(RepeatedDraws, TheLeastRecentlyUsedGoesAndTheBuffersStayFew)
{
    // More texts, each drawn twice, than the cache holds.
    const int texts = int(compat_d3dx8::QuadCache::kEntries) + 3;
    auto name = [](int i) { return "Score: " + std::to_string(i); };
    for (int i = 0; i < texts; ++i) {
        EXPECT_FALSE(text(name(i).c_str()).fromBuffer) << i;
        EXPECT_TRUE(text(name(i).c_str()).fromBuffer) << i;
        EXPECT_LE(device.buffersAlive, int(compat_d3dx8::QuadCache::kEntries));
    }
    EXPECT_EQ(device.buffersAlive, int(compat_d3dx8::QuadCache::kEntries));
    // The newest are still there, the oldest forgotten, buffer and all.
    EXPECT_TRUE(text(name(texts - 1).c_str()).fromBuffer);
    EXPECT_TRUE(text(name(texts - int(compat_d3dx8::QuadCache::kEntries)).c_str()).fromBuffer);
    EXPECT_FALSE(text(name(0).c_str()).fromBuffer);
    EXPECT_TRUE(text(name(0).c_str()).fromBuffer);
}

TEST_F(RepeatedDraws, ThePlayScreensSpritesKeepTheirBuffersAmongNewOnes)
{
    // Each frame: the scrolling background twice (new vertices every frame),
    // then three life icons at fixed places, each bracketing itself.
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(&device, &sprite), D3D_OK);
    IDirect3DTexture8* picture = nullptr;
    IDirect3DTexture8* icon = nullptr;
    ASSERT_EQ(device.CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), D3D_OK);
    ASSERT_EQ(device.CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &icon), D3D_OK);
    const D3DXVECTOR2 scale(1.5f, 1.5f), one(1.0f, 1.0f);
    for (int frame = 0; frame < 3 * int(compat_d3dx8::QuadCache::kEntries); ++frame) {
        device.SetStreamSource(0, meshBuffer, 24);
        sprite->Begin();
        for (float offset : {0.0f, -1000.0f}) {
            const D3DXVECTOR2 at(0.0f, -300.0f + offset + 0.35f * float(frame));
            ASSERT_EQ(sprite->Draw(picture, nullptr, &scale, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
            EXPECT_FALSE(device.log.back().fromBuffer) << frame;
            EXPECT_EQ(device.stream, nullptr);
        }
        sprite->End();
        for (int i = 0; i < 3; ++i) {
            device.SetStreamSource(0, meshBuffer, 24);
            const D3DXVECTOR2 at(20.0f + 40.0f * float(i), 500.0f);
            ASSERT_EQ(sprite->Draw(icon, nullptr, &one, nullptr, 0.0f, &at, 0xFFFFFFFF), D3D_OK);
            EXPECT_EQ(device.log.back().fromBuffer, frame > 0) << frame << " " << i;
            EXPECT_EQ(device.log.back().type, D3DPT_TRIANGLESTRIP);
            EXPECT_EQ(device.stream, nullptr);
            EXPECT_EQ(device.vertexShader, kMeshFvf);
        }
    }
    EXPECT_EQ(device.buffersAsked, 3) << "one for each icon, none for the background";
    EXPECT_EQ(device.buffersAlive, 3);
    EXPECT_EQ(sprite->Release(), 0u);
    EXPECT_EQ(device.buffersAlive, 0);
    picture->Release();
    icon->Release();
}

TEST_F(RepeatedDraws, AFontMadeEachFrameMakesNoBuffer)
{
    // The game-over overlay: its font made, drawn with and released each frame.
    const LOGFONTA lf = hudFont();
    for (int countdown = 600; countdown > 590; --countdown) {
        ID3DXFont* overlay = nullptr;
        ASSERT_EQ(D3DXCreateFontIndirect(&device, &lf, &overlay), D3D_OK);
        char figure[16];
        std::snprintf(figure, sizeof figure, "%d", countdown);
        for (const char* s : {"Continue = Enter~~~Exit = Esc", static_cast<const char*>(figure)}) {
            RECT r{615, 300, 0, 0};
            overlay->DrawTextA(s, -1, &r, DT_CENTER, 0xFFFF1414);
            EXPECT_FALSE(device.log.back().fromBuffer);
        }
        overlay->Release();
    }
    EXPECT_EQ(device.buffersAsked, 0);
}

} // namespace
