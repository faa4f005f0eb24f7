// The in-memory device of PictureDevice.h.
#include "PictureDevice.h"

namespace picture_test {

FakeDevice::FakeDevice()
{
    // The platform's defaults for what the sprite touches, with a depth buffer.
    renderStates = {
        {D3DRS_ZENABLE, D3DZB_TRUE},       {D3DRS_ZWRITEENABLE, TRUE},      {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAREF, 0},               {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_LIGHTING, TRUE},            {D3DRS_FOGENABLE, FALSE},         {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},   {D3DRS_STENCILENABLE, FALSE},
    };
    stageStates = {
        {{0, D3DTSS_COLOROP}, D3DTOP_MODULATE},   {{0, D3DTSS_COLORARG1}, D3DTA_TEXTURE},
        {{0, D3DTSS_COLORARG2}, D3DTA_CURRENT},   {{0, D3DTSS_ALPHAOP}, D3DTOP_SELECTARG1},
        {{0, D3DTSS_ALPHAARG1}, D3DTA_TEXTURE},   {{0, D3DTSS_ALPHAARG2}, D3DTA_CURRENT},
        {{0, D3DTSS_MAGFILTER}, D3DTEXF_POINT},   {{0, D3DTSS_MINFILTER}, D3DTEXF_POINT},
        {{0, D3DTSS_MIPFILTER}, D3DTEXF_NONE},    {{0, D3DTSS_ADDRESSU}, D3DTADDRESS_WRAP},
        {{0, D3DTSS_ADDRESSV}, D3DTADDRESS_WRAP}, {{1, D3DTSS_COLOROP}, D3DTOP_DISABLE},
        {{1, D3DTSS_ALPHAOP}, D3DTOP_DISABLE},    {{0, D3DTSS_TEXCOORDINDEX}, 0},
        {{0, D3DTSS_TEXTURETRANSFORMFLAGS}, 0},
    };
}

HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture)
{
    formatsAsked.push_back(format);
    if (!texture || width == 0 || height == 0 || failCreateTexture)
        return D3DERR_INVALIDCALL;
    if (roundToPowerOfTwo) {
        auto up = [](UINT v) {
            UINT p = 1;
            while (p < v)
                p *= 2;
            return p;
        };
        width = up(width);
        height = up(height);
    }
    // The whole chain when asked for 0 levels, and never more than it.
    UINT chain = 1;
    for (UINT side = width > height ? width : height; side > 1; side /= 2)
        ++chain;
    if (levels == 0 || levels > chain)
        levels = chain;
    ++texturesCreated;
    FakeTexture::Options options;
    options.pad = 3;
    options.fill = 0xDEADBEEF;
    options.strictLocks = true;
    *texture = new FakeTexture(this, &texturesAlive, width, height, levels, usage, format, pool, options);
    return D3D_OK;
}

} // namespace picture_test
