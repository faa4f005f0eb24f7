// The Direct3D object and device creation, scenes, Clear, reference counts,
// textures and buffers as objects.
#include "DeviceFixture.h"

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
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = c.window;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D16;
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

TEST_F(DeviceTest, ReferenceCountsReachZeroInAnyReleaseOrder)
{
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    const GUID unknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    void* asked = nullptr;
    ASSERT_EQ(device->QueryInterface(unknownIid, &asked), S_OK);
    EXPECT_EQ(asked, static_cast<IUnknown*>(device));
    EXPECT_EQ(device->Release(), 1u);
    const GUID otherIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(device->QueryInterface(otherIid, &asked), E_NOINTERFACE);
    EXPECT_EQ(asked, nullptr);

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);

    // Each resource holds its device, as on the platform.
    EXPECT_EQ(device->AddRef(), 5u);
    EXPECT_EQ(device->Release(), 4u);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    EXPECT_EQ(owner->Release(), 4u);
    IDirect3D8* parent = nullptr;
    ASSERT_EQ(device->GetDirect3D(&parent), D3D_OK);
    EXPECT_EQ(parent, direct3d);
    EXPECT_EQ(parent->Release(), 2u);  // the device holds it too

    // Bound objects released while bound leave nothing dangling.
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vertices, sizeof(ColourVertex));
    device->SetIndices(indices, 0);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(bound->Release(), 1u);
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(indices->Release(), 0u);
    device->SetVertexShader(kColourFvf);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);

    // The game releases the device first, its models after: the device and
    // its context stay until the last of them goes.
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
}

TEST_F(DeviceTest, BuffersLockWithinTheirSize)
{
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(vertices->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(vertices->Lock(16, 0, &data, 0), D3D_OK);  // 0: to the end
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(vertices->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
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
    compatSetFrameCapture(other, true);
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
