// The device's frames read back through the stand-in's capture: the back
// buffer's size, Clear, two devices side by side, the front buffer's copy.
// (What the platform's calls answer is in tests/api, run on both builds;
// these read pixels, which Wine's front buffer under Xvfb does not give.)
#include "DeviceFixture.h"
#include "FakeDeviceBase.h"
#include "ObjectIdentity.h"
#include "AllocationLimit.h"

#include <algorithm>
#include <cstring>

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

// Memory cannot be made short on demand on the platform, so stand-in only.
TEST_F(DeviceTest, ABufferWhoseBytesCannotBeHadFailsAsOutOfMemory)
{
    IDirect3DVertexBuffer8* vertices = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    IDirect3DIndexBuffer8* indices = reinterpret_cast<IDirect3DIndexBuffer8*>(1);
    const ULONG holdsBefore = device->AddRef();
    device->Release();
    {
        allocation::Limit limit(1 << 20);
        EXPECT_EQ(device->CreateVertexBuffer(4 << 20, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), E_OUTOFMEMORY);
        EXPECT_EQ(device->CreateIndexBuffer(4 << 20, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), E_OUTOFMEMORY);
    }
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    // Nothing half-made is left holding the device, and it goes on making buffers.
    EXPECT_EQ(device->AddRef(), holdsBefore);
    device->Release();
    ASSERT_EQ(device->CreateVertexBuffer(4 << 20, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    EXPECT_EQ(vertices->Release(), 0u);
}

// Stand-in only, each for its reason: refusals where Wine lets the call
// through (or writes through a null out-pointer), kept because what Wine
// allows would hand out memory past the object or break the documented
// contract.
TEST_F(DeviceTest, TheStandInRefusesWhatWouldReachPastAnObject)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(37, 20, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    const RECT outside = {30, 0, 38, 4};  // Wine's texture lock takes it
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);

    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, kColourFvf, D3DPOOL_MANAGED, &vertices), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(vertices->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);  // Wine's buffer locks take it
    EXPECT_EQ(vertices->Release(), 0u);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    EXPECT_EQ(indices->Lock(8, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Release(), 0u);

    // The index formats are the documented two; Wine takes any.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);
    // The stand-in makes colour formats alone; Wine's driver makes these too.
    const D3DFORMAT notColour[] = {D3DFMT_D16, D3DFMT_INDEX16};
    for (D3DFORMAT format : notColour) {
        EXPECT_EQ(device->CreateTexture(5, 3, 1, 0, format, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
        IDirect3DSurface8* image = nullptr;
        EXPECT_EQ(device->CreateImageSurface(4, 4, format, &image), D3DERR_INVALIDCALL);
    }
    // Wine writes through a null out-pointer.
    EXPECT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRS_LIGHTING, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, nullptr), D3DERR_INVALIDCALL);
}
