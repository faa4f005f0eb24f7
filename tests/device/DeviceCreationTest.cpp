// The Direct3D object and device creation, scenes, Clear, reference counts,
// textures and buffers as objects.
#include "DeviceFixture.h"
#include "fake_device_base.h"
#include "graphics/PresentParameters.h"

#include <algorithm>
#include <cstring>

TEST(Direct3D, OnlyTheSdkVersionTheGameAsksFor)
{
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    EXPECT_EQ(Direct3DCreate8(221), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GE(mode.Width, 750u);
    EXPECT_GE(mode.Height, 600u);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(DeviceTest, BackBufferTakesTheClientSizeWhenZeroIsGiven)
{
    EXPECT_EQ(parameters.BackBufferWidth, 744u);
    EXPECT_EQ(parameters.BackBufferHeight, 575u);
    const Frame frame = render([] {});
    EXPECT_EQ(frame.width, 744u);
    EXPECT_EQ(frame.height, 575u);
    D3DVIEWPORT8 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 744u);
    EXPECT_EQ(viewport.Height, 575u);
}

TEST(DeviceCreation, RefusesWhatThePlatformRefuses)
{
    HWND window = createTestWindow();
    ASSERT_NE(window, nullptr);
    HWND dead = createTestWindow();
    ASSERT_NE(dead, nullptr);
    DestroyWindow(dead);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    struct Case {
        const char* what;
        UINT adapter;
        D3DDEVTYPE type;
        DWORD flags;
        HWND window;
        void (*change)(D3DPRESENT_PARAMETERS&);
        HRESULT expected;
    };
    const DWORD sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {"second adapter", 1, D3DDEVTYPE_HAL, sw, window, nullptr, D3DERR_INVALIDCALL},
        {"software device type", 0, D3DDEVTYPE_SW, sw, window, nullptr, D3DERR_INVALIDCALL},
        {"no vertex processing", 0, D3DDEVTYPE_HAL, 0, window, nullptr, D3DERR_INVALIDCALL},
        {"two vertex processings", 0, D3DDEVTYPE_HAL, sw | D3DCREATE_HARDWARE_VERTEXPROCESSING, window, nullptr,
         D3DERR_INVALIDCALL},
        {"no window", 0, D3DDEVTYPE_HAL, sw, nullptr, nullptr, D3DERR_INVALIDCALL},
        {"destroyed window", 0, D3DDEVTYPE_HAL, sw, dead, nullptr, D3DERR_INVALIDCALL},
        {"bad swap effect", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(0); }, D3DERR_INVALIDCALL},
        {"depth format that is no depth format", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, D3DERR_INVALIDCALL},
        {"back buffer format", 0, D3DDEVTYPE_HAL, sw, window,
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_L8; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DPRESENT_PARAMETERS p = gamePresentParameters(c.window, D3DFMT_X8R8G8B8);
        if (c.change)
            c.change(p);
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(1);
        EXPECT_EQ(d3d->CreateDevice(c.adapter, c.type, c.window, c.flags, &p, &device), c.expected);
        EXPECT_EQ(device, nullptr);
    }
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, sw, nullptr, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->Release(), 0u);
    DestroyWindow(window);
}

TEST_F(DeviceTest, SecondBeginSceneFailsAndEndSceneNeedsABegin)
{
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, ClearFillsWithItsColourAndOnlyItsRectangles)
{
    Frame frame = render([] {}, 0xFF3366CC);
    EXPECT_EQ(frame.at(0, 0), 0xFF3366CCu);
    EXPECT_EQ(frame.at(743, 574), 0xFF3366CCu);
    EXPECT_EQ(frame.at(372, 287), 0xFF3366CCu);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const D3DRECT rect = {10, 20, 30, 25};
    EXPECT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    frame = readFrame();
    const Box white = boxOf(frame, [](DWORD c) { return c == 0xFFFFFFFF; });
    EXPECT_EQ(white.left, 10);
    EXPECT_EQ(white.top, 20);
    EXPECT_EQ(white.right, 29);
    EXPECT_EQ(white.bottom, 24);
    EXPECT_EQ(white.count, 20 * 5);

    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// The count an object has now, by the platform's AddRef and Release.
ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

const GUID kUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

TEST_F(DeviceTest, EveryObjectAnswersForIUnknownWithItsOwnPointer)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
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
        EXPECT_EQ(object->QueryInterface(kUnknownIid, nullptr), E_POINTER);
        EXPECT_EQ(countOf(object), before);
    }
    EXPECT_EQ(back->Release(), 0u);  // implicit: the device keeps it at 0
    EXPECT_EQ(image->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, ResourcesHoldTheirDeviceAndGettersAddOne)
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

TEST_F(DeviceTest, BindingsKeepWhatTheyBindAliveWithoutCountingIt)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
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

TEST_F(DeviceTest, TexturesKeepTheirSizeAndMakeAFullChainForZeroLevels)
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
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT outside = {30, 0, 38, 4};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);

    struct Format {
        D3DFORMAT format;
        bool made;
    };
    const Format formats[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true}, {D3DFMT_A8, true},
                              {D3DFMT_L8, true},       {D3DFMT_R5G6B5, true},   {D3DFMT_D16, false},
                              {D3DFMT_INDEX16, false}};
    for (const Format& f : formats) {
        SCOPED_TRACE(f.format);
        IDirect3DTexture8* t = nullptr;
        const HRESULT result = device->CreateTexture(5, 3, 1, 0, f.format, D3DPOOL_MANAGED, &t);
        EXPECT_EQ(SUCCEEDED(result), f.made);
        if (t) {
            EXPECT_EQ(t->Release(), 0u);
        }
    }
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);

    // The largest sides the caps give are the largest CreateTexture takes.
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    ASSERT_GT(caps.MaxTextureWidth, 0u);
    for (UINT side : {UINT(caps.MaxTextureWidth), UINT(caps.MaxTextureWidth + 1)}) {
        SCOPED_TRACE(side);
        IDirect3DTexture8* t = nullptr;
        const bool fits = side <= caps.MaxTextureWidth;
        EXPECT_EQ(device->CreateTexture(side, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  fits ? D3D_OK : D3DERR_INVALIDCALL);
        if (t) {
            EXPECT_EQ(t->Release(), 0u);
        }
        EXPECT_EQ(device->CreateTexture(1, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  side <= caps.MaxTextureHeight ? D3D_OK : D3DERR_INVALIDCALL);
        if (t) {
            EXPECT_EQ(t->Release(), 0u);
        }
    }
    EXPECT_EQ(device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, BuffersLockWithinTheirSize)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(vertices->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vertices->Lock(16, 0, &data, 0), D3D_OK);  // 0: to the end
    EXPECT_NE(data, nullptr);
    // Locks nest: a second lock succeeds and needs its own unlock.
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
    IDirect3DIndexBuffer8* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, TwoDevicesOnTwoWindowsKeepTheirOwnContexts)
{
    HWND otherWindow = createTestWindow();
    ASSERT_NE(otherWindow, nullptr);
    D3DPRESENT_PARAMETERS p = parameters;
    p.BackBufferWidth = 0;
    p.BackBufferHeight = 0;
    p.hDeviceWindow = otherWindow;
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
              D3D_OK);
    ASSERT_EQ(compatCaptureFrames(other, otherWindow), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);

    // Interleaved calls: each lands in its own device's frame.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    *static_cast<DWORD*>(locked.pBits) = 0xFF0000FF;
    texture->UnlockRect(0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    other->Present(nullptr, nullptr, nullptr, nullptr);
    Frame mine = readFrame();
    Frame theirs;
    ASSERT_EQ(compatReadLastFrame(other, theirs.pixels, theirs.width, theirs.height), D3D_OK);
    EXPECT_EQ(mine.at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(theirs.at(5, 5), 0xFF00FF00u);

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    mine = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(mine.at(4, 4), 0xFF0000FFu);

    EXPECT_EQ(other->Release(), 0u);
    DestroyWindow(otherWindow);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

// Another implementation's objects, to hand the device.
class ForeignDevice final : public fake::DeviceBase {
public:
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override
    {
        return E_NOTIMPL;
    }
};

// An object this device did not make (another device's, another
// implementation's, or one of its own of another kind) is refused before it
// is cast, and the slot keeps what it held; null empties the slot. On the
// platform a foreign object is undefined behaviour, so this is the stand-in's
// own rule and runs on it alone.
TEST_F(DeviceTest, ObjectsTheDeviceDidNotMakeAreRefusedAndNullUnbinds)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vertices, sizeof(ColourVertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices, 0), D3D_OK);

    ForeignDevice foreign;
    auto* foreignTexture = new fake::Texture(&foreign, &foreign.live, 4, 4, 1, 0, D3DFMT_A8R8G8B8,
                                             D3DPOOL_MANAGED, fake::Texture::Options{});
    fake::VertexBuffer foreignVertices(&foreign, 96, 0, kColourFvf, D3DPOOL_MANAGED);
    fake::IndexBuffer foreignIndices(&foreign, 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);

    HWND otherWindow = createTestWindow();
    ASSERT_NE(otherWindow, nullptr);
    D3DPRESENT_PARAMETERS p = parameters;
    p.hDeviceWindow = otherWindow;
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
              D3D_OK);
    IDirect3DTexture8* otherTexture = nullptr;
    ASSERT_EQ(other->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &otherTexture), D3D_OK);
    IDirect3DVertexBuffer8* otherVertices = nullptr;
    ASSERT_EQ(other->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &otherVertices), D3D_OK);
    IDirect3DIndexBuffer8* otherIndices = nullptr;
    ASSERT_EQ(other->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &otherIndices), D3D_OK);

    // Each pointer as its slot's interface; the wrong kind comes through a cast.
    IDirect3DBaseTexture8* const textures[] = {foreignTexture, otherTexture,
                                               reinterpret_cast<IDirect3DBaseTexture8*>(vertices)};
    for (IDirect3DBaseTexture8* t : textures)
        EXPECT_EQ(device->SetTexture(0, t), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer8* const streams[] = {&foreignVertices, otherVertices,
                                               reinterpret_cast<IDirect3DVertexBuffer8*>(indices)};
    for (IDirect3DVertexBuffer8* b : streams)
        EXPECT_EQ(device->SetStreamSource(0, b, sizeof(ColourVertex)), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer8* const indexBuffers[] = {&foreignIndices, otherIndices,
                                                   reinterpret_cast<IDirect3DIndexBuffer8*>(texture)};
    for (IDirect3DIndexBuffer8* b : indexBuffers)
        EXPECT_EQ(device->SetIndices(b, 0), D3DERR_INVALIDCALL);

    // The slots still hold what they held.
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    bound->Release();
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, sizeof(ColourVertex));
    stream->Release();
    IDirect3DIndexBuffer8* boundIndices = nullptr;
    UINT base = 0;
    ASSERT_EQ(device->GetIndices(&boundIndices, &base), D3D_OK);
    EXPECT_EQ(boundIndices, indices);
    boundIndices->Release();
    EXPECT_EQ(foreignTexture->references, 1u);
    EXPECT_EQ(foreignVertices.refs, 1u);
    EXPECT_EQ(foreignIndices.refs, 1u);

    // Null empties each slot.
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->SetIndices(nullptr, 0), D3D_OK);
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    ASSERT_EQ(device->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(device->GetIndices(&boundIndices, &base), D3D_OK);
    EXPECT_EQ(boundIndices, nullptr);

    // A released object's address is no longer the device's.
    IDirect3DTexture8* gone = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &gone), D3D_OK);
    EXPECT_EQ(gone->Release(), 0u);
    EXPECT_EQ(device->SetTexture(0, gone), D3DERR_INVALIDCALL);

    EXPECT_EQ(otherIndices->Release(), 0u);
    EXPECT_EQ(otherVertices->Release(), 0u);
    EXPECT_EQ(otherTexture->Release(), 0u);
    EXPECT_EQ(other->Release(), 0u);
    DestroyWindow(otherWindow);
    foreignTexture->Release();
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

// A texture's level is a surface: counted with its texture, described and
// locked as the texture's level, and what is written through it is drawn.
TEST_F(DeviceTest, ATextureLevelIsASurfaceOfTheTexture)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(countOf(texture), 2u);
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &again), D3D_OK);
    EXPECT_EQ(again, level);
    EXPECT_EQ(again->Release(), 2u);  // the texture's count
    EXPECT_EQ(texture->GetSurfaceLevel(4, &again), D3DERR_INVALIDCALL);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(texture->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);

    D3DSURFACE_DESC fromLevel{}, fromTexture{};
    ASSERT_EQ(level->GetDesc(&fromLevel), D3D_OK);
    ASSERT_EQ(texture->GetLevelDesc(1, &fromTexture), D3D_OK);
    EXPECT_EQ(fromLevel.Width, 4u);
    EXPECT_EQ(fromLevel.Height, 2u);
    EXPECT_EQ(fromLevel.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(fromLevel.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(std::memcmp(&fromLevel, &fromTexture, sizeof fromLevel), 0);

    // One lock between the two ways in.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
    D3DLOCKED_RECT other{};
    EXPECT_EQ(texture->LockRect(1, &other, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(level->UnlockRect(), D3DERR_INVALIDCALL);
    IDirect3DSurface8* top = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &top), D3D_OK);
    ASSERT_EQ(top->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        std::fill_n(reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), 8, 0xFF00FF00u);
    ASSERT_EQ(top->UnlockRect(), D3D_OK);

    // The level's device is the texture's; a level takes no front buffer copy.
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(top->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    EXPECT_EQ(device->GetFrontBuffer(top), D3DERR_INVALIDCALL);

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    const Frame frame = render([&] { drawScreenQuad(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFFFFFF); });
    EXPECT_EQ(frame.at(4, 4), 0xFF00FF00u);
    device->SetTexture(0, nullptr);

    EXPECT_EQ(top->Release(), 2u);
    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, ImageSurfacesLockAsTheirSizeAndFormatSay)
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
    const RECT part = {2, 1, 4, 3};
    D3DLOCKED_RECT inner{};
    ASSERT_EQ(image->LockRect(&inner, &part, 0), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(inner.pBits) - static_cast<BYTE*>(whole.pBits), 24 + 2 * 4);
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
    EXPECT_EQ(device->CreateImageSurface(4, 4, D3DFMT_D16, &image), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, FrontBufferIsTheDesktopWithTheLastPresentedFrameAtTheClientArea)
{
    // In a window the copy is of the desktop, the display mode's size.
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop), D3D_OK);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(desktop.Width, desktop.Height, D3DFMT_A8R8G8B8, &image), D3D_OK);
    // The first ask (here the fixture's capture) starts the keeping of
    // presented frames; it has none yet.
    ASSERT_EQ(device->GetFrontBuffer(image), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    render([&] { drawScreenQuad(0.0f, 0.0f, 10.0f, 20.0f, 0xFFFFFFFF); }, 0xFF0000FF);
    // Drawn after the present: the back buffer's, not yet on the front.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);

    // The window at (0, 0) has its client area inside a 3-pixel border and
    // under a 19-pixel caption.
    POINT origin{0, 0};
    ASSERT_NE(ClientToScreen(window, &origin), 0);
    EXPECT_EQ(origin.x, 3);
    EXPECT_EQ(origin.y, 22);

    ASSERT_EQ(device->GetFrontBuffer(image), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto at = [&](int x, int y) {
        return static_cast<const DWORD*>(locked.pBits)[static_cast<size_t>(y) * (locked.Pitch / 4) + x];
    };
    const auto client = [&](int x, int y) { return at(3 + x, 22 + y); };
    EXPECT_EQ(client(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(client(9, 19), 0xFFFFFFFFu);
    EXPECT_EQ(client(10, 10), 0xFF0000FFu);
    EXPECT_EQ(client(5, 20), 0xFF0000FFu);
    EXPECT_EQ(client(743, 574), 0xFF0000FFu);
    // The rest of the desktop is black.
    const int outside[][2] = {{0, 0}, {2, 22}, {3, 21}, {3 + 744, 22}, {3, 22 + 575}, {int(desktop.Width) - 1,
                                                                                       int(desktop.Height) - 1}};
    for (const auto& p : outside)
        EXPECT_EQ(at(p[0], p[1]), 0xFF000000u) << p[0] << ", " << p[1];
    EXPECT_EQ(device->GetFrontBuffer(image), D3DERR_INVALIDCALL);  // still locked
    EXPECT_EQ(image->UnlockRect(), D3D_OK);

    // Only an A8R8G8B8 image the desktop's size takes the copy.
    struct Case {
        UINT width, height;
        D3DFORMAT format;
    };
    const Case refused[] = {{744, 575, D3DFMT_A8R8G8B8},
                            {desktop.Width - 1, desktop.Height, D3DFMT_A8R8G8B8},
                            {desktop.Width, desktop.Height + 1, D3DFMT_A8R8G8B8},
                            {desktop.Width, desktop.Height, D3DFMT_X8R8G8B8}};
    for (const Case& c : refused) {
        IDirect3DSurface8* other = nullptr;
        ASSERT_EQ(device->CreateImageSurface(c.width, c.height, c.format, &other), D3D_OK);
        EXPECT_EQ(device->GetFrontBuffer(other), D3DERR_INVALIDCALL) << c.width << "x" << c.height;
        EXPECT_EQ(other->Release(), 0u);
    }
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->GetFrontBuffer(back), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(device->GetFrontBuffer(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(image->Release(), 0u);
}
