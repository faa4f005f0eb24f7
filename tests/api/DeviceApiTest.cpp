// What the device's calls answer, on the stand-in and on the platform from
// this one source: creation and its refusals, scenes, object identity,
// reference counts and bindings, textures, buffers and surfaces with their
// locks and descriptions, the states a new device starts with.
#include "ApiDevice.h"
#include "ObjectIdentity.h"
#include "graphics/PresentParameters.h"

TEST(Direct3D, AnySdkVersionMakesTheObjectWithTheDesktopsMode)
{
    // The documentation asks for D3D_SDK_VERSION; the platform checks no more.
    for (UINT version : {219u, 221u}) {
        IDirect3D8* other = Direct3DCreate8(version);
        ASSERT_NE(other, nullptr) << version;
        EXPECT_EQ(other->Release(), 0u);
    }
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GE(mode.Width, 750u);
    EXPECT_GE(mode.Height, 600u);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(DeviceCreation, RefusesWhatThePlatformRefuses)
{
    HWND window = test_display::createWindow("api test");
    ASSERT_NE(window, nullptr);
    HWND dead = test_display::createWindow("api test");
    ASSERT_NE(dead, nullptr);
    DestroyWindow(dead);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    // Where Wine lets a call through that the documentation refuses, the case
    // is the stand-in's alone (Wine's answer is in the note); where both
    // fail with different codes, only the failure is common.
    enum Check { Code, Fails, StandInOnly };
    struct Case {
        const char* what;
        UINT adapter;
        D3DDEVTYPE type;
        DWORD flags;
        HWND window;
        void (*change)(D3DPRESENT_PARAMETERS&);
        Check check;
    };
    const DWORD sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {"second adapter", 1, D3DDEVTYPE_HAL, sw, window, nullptr, Code},
        // D3DDEVTYPE: SW is a pluggable device registered first; Wine makes one.
        {"software device type", 0, D3DDEVTYPE_SW, sw, window, nullptr, StandInOnly},
        // D3DCREATE: one vertex processing flag must be given, and they exclude
        // each other; Wine takes none or two.
        {"no vertex processing", 0, D3DDEVTYPE_HAL, 0, window, nullptr, StandInOnly},
        {"two vertex processings", 0, D3DDEVTYPE_HAL, sw | D3DCREATE_HARDWARE_VERTEXPROCESSING, window, nullptr,
         StandInOnly},
        // Wine answers D3DERR_OUTOFVIDEOMEMORY.
        {"no window", 0, D3DDEVTYPE_HAL, sw, nullptr, nullptr, Fails},
        {"destroyed window", 0, D3DDEVTYPE_HAL, sw, dead, nullptr, Fails},
        {"bad swap effect", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(0); }, Code},
        {"depth format that is no depth format", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, Code},
        // A windowed back buffer in a format no display mode has; Wine takes it.
        {"back buffer format", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_L8; }, StandInOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.check == StandInOnly)
            continue;
#endif
        D3DPRESENT_PARAMETERS p = gamePresentParameters(c.window, D3DFMT_X8R8G8B8);
        if (c.change)
            c.change(p);
        IDirect3DDevice8* device = nullptr;
        const HRESULT result = d3d->CreateDevice(c.adapter, c.type, c.window, c.flags, &p, &device);
        if (c.check == Fails)
            EXPECT_TRUE(FAILED(result)) << std::hex << result;
        else
            EXPECT_EQ(result, D3DERR_INVALIDCALL);
        if (SUCCEEDED(result) && device)
            device->Release();
    }
#ifndef _WIN32
    // Wine reads through missing parameters.
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, sw, nullptr, &device), D3DERR_INVALIDCALL);
#endif
    EXPECT_EQ(d3d->Release(), 0u);
    DestroyWindow(window);
}

TEST_F(DeviceApi, SecondBeginSceneFailsAndEndSceneNeedsABegin)
{
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

const GUID kUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

TEST_F(DeviceApi, EveryObjectAnswersForIUnknownWithItsOwnPointer)
{
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeResources(&texture, &vertices, &indices));
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    IUnknown* const objects[] = {direct3d, device, texture, vertices, indices, image, back};
    const GUID otherIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (IUnknown* object : objects) {
        const ULONG before = countOf(object);
        void* asked = nullptr;
        ASSERT_EQ(object->QueryInterface(kUnknownIid, &asked), S_OK);
        EXPECT_EQ(asked, object);
        EXPECT_EQ(countOf(object), before + 1);
        static_cast<IUnknown*>(asked)->Release();
        asked = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(otherIid, &asked), E_NOINTERFACE);
        EXPECT_EQ(asked, nullptr);
        if (kNullOutPointerChecked) {
            EXPECT_EQ(object->QueryInterface(kUnknownIid, nullptr), E_POINTER);
        }
        EXPECT_EQ(countOf(object), before);
    }
    EXPECT_EQ(back->Release(), 0u);  // implicit: the device keeps it at 0
    EXPECT_EQ(image->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceApi, ResourcesHoldTheirDeviceAndGettersAddOne)
{
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(countOf(device), 2u);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    EXPECT_EQ(countOf(device), 4u);

    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    EXPECT_EQ(owner->Release(), 4u);
    IDirect3D8* parent = nullptr;
    ASSERT_EQ(device->GetDirect3D(&parent), D3D_OK);
    EXPECT_EQ(parent, direct3d);
    EXPECT_EQ(parent->Release(), 2u);  // the device holds it too

    // The back buffer is implicit: at 0 until handed out, holding the
    // device only while counted, and not freed by its last Release.
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(countOf(back), 1u);
    EXPECT_EQ(countOf(device), 5u);
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &again), D3D_OK);
    EXPECT_EQ(again, back);
    EXPECT_EQ(countOf(device), 5u);  // one hold on the device, however many references
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(countOf(device), 4u);
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &again), D3D_OK);
    EXPECT_EQ(again, back) << "the same surface, still there";
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(again->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 744u);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(device->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &back), D3DERR_INVALIDCALL);
    EXPECT_EQ(back, nullptr);

    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(countOf(device), 1u);
}

TEST_F(DeviceApi, BindingsKeepWhatTheyBindAliveWithoutCountingIt)
{
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeResources(&texture, &vertices, &indices));
    EXPECT_EQ(countOf(device), 4u);

    // A Set adds nothing to the count, on any stage; a Get adds one.
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(countOf(texture), 1u);
    ASSERT_EQ(device->SetTexture(3, texture), D3D_OK);
    EXPECT_EQ(countOf(texture), 1u);
    ASSERT_EQ(device->SetTexture(3, nullptr), D3D_OK);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(countOf(texture), 2u);
    EXPECT_EQ(bound->Release(), 1u);
    ASSERT_EQ(device->GetTexture(3, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);

    ASSERT_EQ(device->SetStreamSource(0, vertices, sizeof(ColourVertex)), D3D_OK);
    EXPECT_EQ(countOf(vertices), 1u);
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, sizeof(ColourVertex));
    EXPECT_EQ(stream->Release(), 1u);
    // Other streams keep what they are given too.
    ASSERT_EQ(device->SetStreamSource(1, vertices, 12), D3D_OK);
    ASSERT_EQ(device->GetStreamSource(1, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(stream->Release(), 1u);
    ASSERT_EQ(device->SetStreamSource(1, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->GetStreamSource(1, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);

    ASSERT_EQ(device->SetIndices(indices, 2), D3D_OK);
    EXPECT_EQ(countOf(indices), 1u);
    IDirect3DIndexBuffer8* boundIndices = nullptr;
    UINT base = 0;
    ASSERT_EQ(device->GetIndices(&boundIndices, &base), D3D_OK);
    EXPECT_EQ(boundIndices, indices);
    EXPECT_EQ(base, 2u);
    EXPECT_EQ(boundIndices->Release(), 1u);

    // Released by the application while bound: Release answers 0 and the
    // hold on the device goes, but the object lives while it is bound.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(countOf(device), 2u);  // only the vertex buffer holds it now
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(countOf(bound), 1u);
    EXPECT_EQ(countOf(device), 3u);  // the caller's again, so it holds the device
    EXPECT_EQ(bound->Release(), 0u);
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);  // unbound and uncounted: gone
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(countOf(device), 2u);

    // The game releases the device first and its models after: the device
    // stays while a model holds it, and goes with the last, letting go of
    // what is still bound (the index buffer, uncounted, goes with it).
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(direct3d->Release(), 1u);
    EXPECT_EQ(vertices->Release(), 0u);
    device = nullptr;
    direct3d = nullptr;
}

TEST_F(DeviceApi, TexturesKeepTheirSizeAndMakeAFullChainForZeroLevels)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(37, 20, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 6u);  // 37, 18, 9, 4, 2, 1
    const UINT widths[6] = {37, 18, 9, 4, 2, 1};
    const UINT heights[6] = {20, 10, 5, 2, 1, 1};
    for (UINT i = 0; i < 6; ++i) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(i, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, widths[i]);
        EXPECT_EQ(desc.Height, heights[i]);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    }
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(6, &desc), D3DERR_INVALIDCALL);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_GE(locked.Pitch, 37 * 4);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK) << "a level not locked unlocks quietly";
    EXPECT_EQ(texture->UnlockRect(6), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);

    struct Format {
        D3DFORMAT format;
        bool made;
    };
    // The colour formats any device makes; what else it refuses is its
    // driver's to say (CheckDeviceFormat).
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8, D3DFMT_L8, D3DFMT_R5G6B5};
    for (D3DFORMAT format : formats) {
        SCOPED_TRACE(format);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(5, 3, 1, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
        ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, format);
        EXPECT_EQ(t->Release(), 0u);
    }
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);

    // The largest sides the caps give are the largest CreateTexture takes.
    // Past them the documented answer is D3DERR_INVALIDCALL; Wine answers
    // D3DERR_NOTAVAILABLE, which CreateTexture's page does not list.
#ifdef _WIN32
    const auto refusedTooLarge = [](HRESULT result) { return FAILED(result); };
#else
    const auto refusedTooLarge = [](HRESULT result) { return result == D3DERR_INVALIDCALL; };
#endif
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    ASSERT_GT(caps.MaxTextureWidth, 0u);
    ASSERT_GT(caps.MaxTextureHeight, 0u);
    for (const bool wide : {true, false}) {
        const UINT largest = wide ? caps.MaxTextureWidth : caps.MaxTextureHeight;
        for (const UINT side : {largest, largest + 1}) {
            SCOPED_TRACE(side);
            IDirect3DTexture8* t = nullptr;
            const HRESULT result = wide ? device->CreateTexture(side, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t)
                                        : device->CreateTexture(1, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
            if (side == largest) {
                EXPECT_EQ(result, D3D_OK);
            } else {
                EXPECT_TRUE(refusedTooLarge(result)) << std::hex << result;
            }
            if (SUCCEEDED(result) && t) {
                EXPECT_EQ(t->Release(), 0u);
            }
        }
    }
    EXPECT_EQ(device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceApi, BuffersLockWithinTheirSize)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vertices->Lock(16, 0, &data, 0), D3D_OK);  // 0: to the end
    EXPECT_NE(data, nullptr);
    // Locks nest: a second lock succeeds, at the same bytes, and needs its
    // own unlock.
    BYTE* second = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &second, 0), D3D_OK);
    EXPECT_EQ(data - second, 16);
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vertices->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 64u);
    EXPECT_EQ(desc.FVF, kColourFvf);
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(DeviceApi, ImageSurfacesLockAsTheirSizeAndFormatSay)
{
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(6, 3, D3DFMT_A8R8G8B8, &image), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(image->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 6u);
    EXPECT_EQ(desc.Height, 3u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);

    D3DLOCKED_RECT whole{};
    ASSERT_EQ(image->LockRect(&whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(whole.Pitch, 24);
    EXPECT_EQ(image->LockRect(&whole, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
    EXPECT_EQ(image->UnlockRect(), D3DERR_INVALIDCALL);
    // A part locked starts at its own top left pixel (the bytes may move
    // between locks, so it shows in what a whole lock reads after).
    const RECT part = {2, 1, 4, 3};
    D3DLOCKED_RECT inner{};
    ASSERT_EQ(image->LockRect(&inner, &part, 0), D3D_OK);
    *static_cast<DWORD*>(inner.pBits) = 0x12345678;
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
    ASSERT_EQ(image->LockRect(&whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const DWORD*>(whole.pBits)[whole.Pitch / 4 + 2], 0x12345678u);
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
    const RECT outside = {4, 0, 7, 1};
    EXPECT_EQ(image->LockRect(&inner, &outside, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 744u);
    EXPECT_EQ(desc.Height, 575u);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(back->LockRect(&whole, nullptr, 0), D3DERR_INVALIDCALL);  // not made lockable
    back->Release();
    EXPECT_EQ(image->Release(), 0u);

    EXPECT_EQ(device->CreateImageSurface(0, 3, D3DFMT_A8R8G8B8, &image), D3DERR_INVALIDCALL);
    EXPECT_EQ(image, nullptr);
}


TEST_F(DeviceApi, StreamsIndicesAndStagesRefuseNumbersPastTheirEnd)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(15, vertices, 16), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(16, vertices, 16), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    EXPECT_EQ(device->GetStreamSource(16, &stream, &stride), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->GetStreamSource(15, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_EQ(device->SetStreamSource(15, nullptr, 0), D3D_OK);

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(device->SetTexture(7, texture), D3D_OK);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(7, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(bound->Release(), 1u);
    EXPECT_EQ(device->SetTexture(7, nullptr), D3D_OK);

    // Index buffers lock as vertex buffers do: nested.
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 12, &data, 0), D3D_OK);
    ASSERT_EQ(indices->Lock(4, 4, &data, 0), D3D_OK);
    EXPECT_EQ(indices->Unlock(), D3D_OK);
    EXPECT_EQ(indices->Unlock(), D3D_OK);
    D3DINDEXBUFFER_DESC desc{};
    ASSERT_EQ(indices->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Type, D3DRTYPE_INDEXBUFFER);
    EXPECT_EQ(desc.Size, 12u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(DeviceApi, ANewDeviceStartsWithThePlatformsStates)
{
    struct Render {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Render render[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},  // an automatic depth buffer was asked for
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_NORMALIZENORMALS, FALSE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    };
    for (const Render& r : render) {
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(device->GetRenderState(r.state, &value), D3D_OK) << r.state;
        EXPECT_EQ(value, r.value) << "render state " << r.state;
    }
    struct Stage {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    const Stage stages[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_CURRENT},   {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
        {0, D3DTSS_MINFILTER, D3DTEXF_POINT},   {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
        {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    };
    for (const Stage& s : stages) {
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(device->GetTextureStageState(s.stage, s.type, &value), D3D_OK);
        EXPECT_EQ(value, s.value) << "stage " << s.stage << " state " << s.type;
    }

    const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    for (D3DTRANSFORMSTATETYPE t : transforms) {
        D3DMATRIX m{};
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(m.m[row][column], row == column ? 1.0f : 0.0f) << t;
    }
    D3DVIEWPORT8 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, parameters.BackBufferWidth);
    EXPECT_EQ(viewport.Height, parameters.BackBufferHeight);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);

    IDirect3DBaseTexture8* texture = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ASSERT_EQ(device->GetTexture(0, &texture), D3D_OK);
    EXPECT_EQ(texture, nullptr);
    D3DLIGHT8 light{};
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL) << "no light set yet";
    BOOL enabled = TRUE;
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL);
}

TEST_F(DeviceApi, ATexturesLevelsAreSurfacesCountedWithTheTexture)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(countOf(texture), 2u) << "the level's reference is the texture's";
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &again), D3D_OK);
    EXPECT_EQ(again, level);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(texture->GetSurfaceLevel(4, &again), D3DERR_INVALIDCALL);

    D3DSURFACE_DESC fromLevel{}, fromTexture{};
    ASSERT_EQ(level->GetDesc(&fromLevel), D3D_OK);
    ASSERT_EQ(texture->GetLevelDesc(1, &fromTexture), D3D_OK);
    EXPECT_EQ(fromLevel.Width, 4u);
    EXPECT_EQ(fromLevel.Height, 2u);
    EXPECT_EQ(fromLevel.Format, fromTexture.Format);
    EXPECT_EQ(fromLevel.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(fromLevel.Type, D3DRTYPE_SURFACE);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(level->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();

    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
}
