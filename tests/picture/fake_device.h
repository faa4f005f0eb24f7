// The shared in-memory device with real textures (levels, lock, pitch), so
// the texture loader and the sprite can be checked without a display.
// Drawing only records vertices.
#pragma once

#include "fake_device_base.h"

#include <vector>

namespace picture_test {

class FakeDevice;

class FakeTexture final : public IDirect3DTexture8 {
public:
    struct LevelData {
        UINT width, height;
        std::vector<DWORD> texels; // pitch padded, see kPad
    };
    // A pitch wider than the row catches writers that ignore it.
    static constexpr UINT kPad = 3;

    FakeTexture(FakeDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    DWORD texel(UINT level, UINT x, UINT y) const { return levels[level].texels[y * (levels[level].width + kPad) + x]; }

    FakeDevice* owner;
    ULONG references = 1;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<LevelData> levels;
    std::vector<bool> locked;

private:
    ~FakeTexture() = default;
};

using fake::DrawCall;

class FakeDevice final : public fake::DeviceBase {
public:
    FakeDevice();
    ~FakeDevice() override = default;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;

    int texturesCreated = 0;
    int texturesAlive = 0;
    bool roundToPowerOfTwo = false; // act as a device that wants power-of-two sizes
    bool failCreateTexture = false;
    std::vector<D3DFORMAT> formatsAsked;
};

} // namespace picture_test
