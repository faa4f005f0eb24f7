// The sprite object: textured screen-space quads drawn through the device
// (pre-transformed vertices), alpha-blended, never touching depth. Begin
// saves every state it changes and End puts it back. Quads are drawn at
// once, not batched; one drawn again as it was comes from a buffer of the
// sprite's (quad_cache.h). OnLostDevice/OnResetDevice have nothing to do:
// those buffers are managed.
#include "com_object.h"
#include "quad_cache.h"
#include "screen_state.h"

#include <d3dx8.h>

#include <cmath>

namespace {

using SpriteVertex = compat_d3dx8::ScreenVertex;

// The library's 2D states, testing alpha; the filters are set per draw
// (point at scale 1), so the table's are only saved. Every entry is set on
// Begin and put back on End, changed or not.
constexpr DWORD kSpriteFvf = compat_d3dx8::kScreenVertexFormat;
constexpr compat_d3dx8::ScreenStateTable kScreenTable{compat_d3dx8::kScreenRenderStatesTestingAlpha,
                                                      compat_d3dx8::kScreenStageStates, kSpriteFvf, false};

class Sprite final : public compat::ComObject<ID3DXSprite, IID_ID3DXSprite> {
public:
    explicit Sprite(IDirect3DDevice8* device) : device_(device) {}

    HRESULT GetDevice(LPDIRECT3DDEVICE8* device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = device_.share();
        return D3D_OK;
    }

    HRESULT Begin() override
    {
        if (begun_)
            return D3DERR_INVALIDCALL;
        saved_.apply(device_.get());
        begun_ = true;
        return D3D_OK;
    }

    HRESULT Draw(LPDIRECT3DTEXTURE8 texture, const RECT* sourceRect, const D3DXVECTOR2* scaling,
                 const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                 D3DCOLOR color) override
    {
        if (!texture)
            return D3DERR_INVALIDCALL;
        if (!begun_) {
            // Outside Begin/End the draw brackets itself.
            HRESULT hr = Begin();
            if (FAILED(hr))
                return hr;
            hr = Draw(texture, sourceRect, scaling, rotationCenter, rotation, translation, color);
            End();
            return hr;
        }
        return drawQuad(texture, sourceRect, scaling, rotationCenter, rotation, translation, color);
    }

    HRESULT End() override
    {
        if (!begun_)
            return D3DERR_INVALIDCALL;
        saved_.restore(device_.get());
        begun_ = false;
        return D3D_OK;
    }

    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    ~Sprite() override
    {
        if (begun_)
            End();
    }

    HRESULT drawQuad(IDirect3DTexture8* texture, const RECT* sourceRect, const D3DXVECTOR2* scaling,
                     const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                     D3DCOLOR color)
    {
        D3DSURFACE_DESC desc{};
        HRESULT hr = texture->GetLevelDesc(0, &desc);
        if (FAILED(hr) || desc.Width == 0 || desc.Height == 0)
            return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
        RECT source = sourceRect ? *sourceRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
        if (source.right <= source.left || source.bottom <= source.top)
            return D3D_OK; // nothing to draw

        const float sx = scaling ? scaling->x : 1.0f, sy = scaling ? scaling->y : 1.0f;
        const float cx = rotationCenter ? rotationCenter->x : 0.0f, cy = rotationCenter ? rotationCenter->y : 0.0f;
        const float tx = translation ? translation->x : 0.0f, ty = translation ? translation->y : 0.0f;
        const float c = std::cos(rotation), s = std::sin(rotation);
        const float w = float(source.right - source.left), h = float(source.bottom - source.top);
        const float u0 = float(source.left) / float(desc.Width), u1 = float(source.right) / float(desc.Width);
        const float v0 = float(source.top) / float(desc.Height), v1 = float(source.bottom) / float(desc.Height);

        // Scale, then rotate about the centre (in scaled pixels), then translate.
        // A translation x puts the picture's left edge on the left edge of
        // pixel column x, which is half a pixel left of its centre.
        auto corner = [&](float lx, float ly, float u, float v) {
            const float px = lx * sx - cx, py = ly * sy - cy;
            return SpriteVertex{px * c - py * s + cx + tx + compat_d3dx8::kPixelCorner,
                                px * s + py * c + cy + ty + compat_d3dx8::kPixelCorner, 0.0f, 1.0f, color, u, v};
        };
        const SpriteVertex quad[4] = {
            corner(0, 0, u0, v0),
            corner(w, 0, u1, v0),
            corner(0, h, u0, v1),
            corner(w, h, u1, v1),
        };

        // Texel for pixel at scale 1 without rotation; smooth otherwise.
        const bool exact = std::fabs(sx) == 1.0f && std::fabs(sy) == 1.0f && rotation == 0.0f;
        const DWORD filterValue = exact ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, filterValue);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, filterValue);
        device_->SetTexture(0, texture);
        return quads_.draw(device_.get(), kSpriteFvf, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteVertex));
    }

    compat::ComPtr<IDirect3DDevice8> device_;
    compat_d3dx8::QuadCache quads_; // its buffers go before the device reference
    bool begun_ = false;
    compat_d3dx8::ScreenState saved_{kScreenTable};
};

} // namespace

HRESULT WINAPI D3DXCreateSprite(LPDIRECT3DDEVICE8 device, LPD3DXSPRITE* sprite)
{
    if (sprite)
        *sprite = nullptr;
    if (!device || !sprite)
        return D3DERR_INVALIDCALL;
    *sprite = new Sprite(device);
    return D3D_OK;
}
