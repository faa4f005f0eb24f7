// The shared in-memory device with real textures (levels, lock, pitch), so
// the texture loader and the sprite can be checked without a display.
// Drawing only records vertices.
#pragma once

#include "FakeDeviceBase.h"

#include <vector>

namespace picture_test {

// A pitch wider than the row catches writers that ignore it; unwritten
// texels show up as 0xDEADBEEF.
using FakeTexture = fake::Texture;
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
