// The font object: D3DXCreateFontIndirect and ID3DXFont. Text is drawn as
// screen-space quads from the shared glyph atlas, point-sampled and blended;
// every device state it changes is put back after the draw or at End. A
// text drawn again as it was comes from a buffer of the font's
// (quad_cache.h).
#include "com_object.h"
#include "font_internal.h"
#include "quad_cache.h"
#include "screen_state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace compat_font {
namespace {

using Vertex = compat_d3dx8::ScreenVertex;
constexpr DWORD kVertexFormat = compat_d3dx8::kScreenVertexFormat;

// The library's 2D states, without the alpha test (glyph coverage blends).
// Only what differs is changed and put back; a state the device cannot
// report is left as it is.
constexpr compat_d3dx8::ScreenStateTable kScreenTable{compat_d3dx8::kScreenRenderStates,
                                                      compat_d3dx8::kScreenStageStates, kVertexFormat, true};

class Font final : public compat::ComObject<ID3DXFont, IID_ID3DXFont> {
public:
    Font(IDirect3DDevice8* device, DeviceAtlas* atlas, const LOGFONTA& desc)
        : device_(device), atlas_(atlas), entry_(atlas->entry), desc_(desc)
    {
    }

    HRESULT GetDevice(LPDIRECT3DDEVICE8* device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = device_.share();
        return D3D_OK;
    }
    HRESULT GetLogFont(LOGFONTA* logFont) override
    {
        if (!logFont)
            return D3DERR_INVALIDCALL;
        *logFont = desc_;
        return D3D_OK;
    }

    HRESULT Begin() override
    {
        if (batchDepth_++ == 0)
            openBracket();
        return D3D_OK;
    }
    HRESULT End() override
    {
        if (batchDepth_ == 0)
            return D3DERR_INVALIDCALL;
        if (--batchDepth_ == 0)
            saved_.restore(device_.get());
        return D3D_OK;
    }

    // Memory that runs out draws nothing, as a call of the platform fails;
    // everything that allocates comes before the device's state is touched.
    INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override
    {
        try {
            return drawText(text, count, rect, format, color);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    // Nothing lives in the default pool: the atlas and the text's buffers are managed.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    ~Font() override
    {
        if (batchDepth_ > 0)
            saved_.restore(device_.get());
        // The atlas's texture goes before the font's device reference.
        releaseAtlas(atlas_);
    }

    void openBracket()
    {
        saved_.apply(device_.get());
        boundGeneration_ = 0;
    }

    INT drawText(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color);
    void buildQuads(const TextLayout& layout, const ClipBox& clip, D3DCOLOR color);
    void addQuad(LONG x0, LONG y0, LONG x1, LONG y1, float u0, float v0, float u1, float v1, D3DCOLOR color);

    compat::ComPtr<IDirect3DDevice8> device_;
    compat_d3dx8::QuadCache quads_; // its buffers go before the device reference
    DeviceAtlas* atlas_;
    FontEntry* entry_;
    uint64_t boundGeneration_ = 0; // the atlas texture bound in this bracket, 0 for none
    LOGFONTA desc_;
    int batchDepth_ = 0;
    compat_d3dx8::ScreenState saved_{kScreenTable};
    TextLayout layout_;
    std::vector<Vertex> vertices_;
};

void Font::buildQuads(const TextLayout& layout, const ClipBox& clip, D3DCOLOR color)
{
    vertices_.clear();
    const float du = 1.0f / float(entry_->atlasWidth);
    const float dv = 1.0f / float(entry_->atlasHeight);
    for (const PlacedGlyph& p : layout.glyphs) {
        const Glyph& g = entry_->glyphs[p.ch];
        if (!g.inAtlas)
            continue;
        LONG x0 = p.penX + g.left, y0 = p.baseline - g.top;
        LONG x1 = x0 + g.width, y1 = y0 + g.height;
        LONG tx = g.atlasX, ty = g.atlasY;
        // Clipping at whole pixels keeps texels and pixels one to one.
        if (clip.clipX) {
            if (x0 < clip.left) {
                tx += clip.left - x0;
                x0 = clip.left;
            }
            x1 = std::min(x1, clip.right);
        }
        if (clip.clipY) {
            if (y0 < clip.top) {
                ty += clip.top - y0;
                y0 = clip.top;
            }
            y1 = std::min(y1, clip.bottom);
        }
        if (x1 <= x0 || y1 <= y0)
            continue;
        const float u0 = float(tx) * du, v0 = float(ty) * dv;
        const float u1 = float(tx + (x1 - x0)) * du, v1 = float(ty + (y1 - y0)) * dv;
        addQuad(x0, y0, x1, y1, u0, v0, u1, v1, color);
    }

    // Bars sample the centre of the atlas's solid block at every corner.
    const float su = (float(entry_->solidX) + 0.5f) * du, sv = (float(entry_->solidY) + 0.5f) * dv;
    auto bar = [&](const LineSpan& line, const Bar& b) {
        LONG x0 = line.left, x1 = line.left + line.width;
        LONG y0 = line.baseline + b.offset, y1 = y0 + b.thickness;
        if (clip.clipX) {
            x0 = std::max(x0, clip.left);
            x1 = std::min(x1, clip.right);
        }
        if (clip.clipY) {
            y0 = std::max(y0, clip.top);
            y1 = std::min(y1, clip.bottom);
        }
        if (x1 > x0 && y1 > y0)
            addQuad(x0, y0, x1, y1, su, sv, su, sv, color);
    };
    for (const LineSpan& line : layout.lines) {
        if (desc_.lfUnderline)
            bar(line, entry_->underline);
        if (desc_.lfStrikeOut)
            bar(line, entry_->strikeout);
    }
}

void Font::addQuad(LONG x0, LONG y0, LONG x1, LONG y1, float u0, float v0, float u1, float v1, D3DCOLOR color)
{
    // Whole pixels, so their corners half a pixel up and left of the centres.
    const float left = float(x0) + compat_d3dx8::kPixelCorner, right = float(x1) + compat_d3dx8::kPixelCorner;
    const float top = float(y0) + compat_d3dx8::kPixelCorner, bottom = float(y1) + compat_d3dx8::kPixelCorner;
    const Vertex a{left, top, 0.0f, 1.0f, color, u0, v0};
    const Vertex b{right, top, 0.0f, 1.0f, color, u1, v0};
    const Vertex c{right, bottom, 0.0f, 1.0f, color, u1, v1};
    const Vertex d{left, bottom, 0.0f, 1.0f, color, u0, v1};
    vertices_.insert(vertices_.end(), {a, b, c, a, c, d});
}

INT Font::drawText(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color)
{
    if (!text || count < -1)
        return 0;
    const size_t length = count == -1 ? std::strlen(text) : size_t(count);
    if (length == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const RECT area = rect ? *rect : RECT{0, 0, 0, 0};

    entry_->ensureGlyphs(bytes, length);
    layoutText(bytes, length, area, format, entry_->advances, entry_->metrics, layout_);
    if (format & DT_CALCRECT) {
        if (rect)
            *rect = layout_.extent;
        return layout_.height;
    }

    buildQuads(layout_, clipBoxFor(area, format), color);
    if (vertices_.empty() || !atlas_->sync())
        return layout_.height;

    const bool ownBracket = batchDepth_ == 0;
    if (ownBracket)
        openBracket();
    // Bound once a bracket, and again when the atlas had to be made anew
    // (grown): a new texture may sit where the old one was.
    if (boundGeneration_ != atlas_->generation) {
        device_->SetTexture(0, atlas_->texture.get());
        boundGeneration_ = atlas_->generation;
    }
    quads_.draw(device_.get(), kVertexFormat, D3DPT_TRIANGLELIST, UINT(vertices_.size() / 3), vertices_.data(),
                sizeof(Vertex));
    if (ownBracket)
        saved_.restore(device_.get());
    return layout_.height;
}

} // namespace

} // namespace compat_font

HRESULT WINAPI D3DXCreateFontIndirect(LPDIRECT3DDEVICE8 device, const LOGFONTA* logFont, LPD3DXFONT* font)
{
    if (!font)
        return D3DERR_INVALIDCALL;
    *font = nullptr;
    if (!device || !logFont)
        return D3DERR_INVALIDCALL;
    compat_font::DeviceAtlas* atlas = nullptr;
    try {
        const HRESULT hr = compat_font::acquireAtlas(device, *logFont, &atlas);
        if (FAILED(hr))
            return hr;
        *font = new compat_font::Font(device, atlas, *logFont);
    } catch (const std::bad_alloc&) {
        // A throw in the middle of preparing a new description leaves
        // nothing of it in the cache.
        if (atlas)
            compat_font::releaseAtlas(atlas);
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
