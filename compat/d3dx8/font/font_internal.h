// Internals of the font object: cell metrics, text layout, the glyph atlas
// packer and the process-wide cache of faces and atlases. Narrow text only
// (bytes read as Windows-1252); no word wrapping, no tab expansion.
#pragma once

#include <d3dx8.h>

#include "com_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compat_font {

// --- Cell metrics ------------------------------------------------------------
struct CellMetrics {
    int ppem = 0;       // em size in pixels the glyphs are rasterised at
    int ascent = 0;     // pixels from the top of the cell to the baseline
    int cellHeight = 0; // ascent + descent: the height of one line
};

// Underline and strikeout bars: top row relative to the baseline (down is
// positive) and thickness, in pixels.
struct Bar {
    int offset = 0;
    int thickness = 1;
};

// A positive height is the cell height, a negative one the em height, 0 the
// default size. ascentUnits/descentUnits are the face's Windows ascent and
// descent (both positive) in font units.
CellMetrics cellMetricsFor(LONG lfHeight, int unitsPerEm, int ascentUnits, int descentUnits);

constexpr int kDefaultPpem = 16;

// --- Layout ------------------------------------------------------------------
struct PlacedGlyph {
    unsigned char ch;
    int penX;     // left end of the glyph's advance
    int baseline; // y of the baseline
};

struct LineSpan {
    int left, width, baseline;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<LineSpan> lines;
    RECT extent{0, 0, 0, 0}; // union of the lines' advance boxes
    int height = 0;          // lines * cell height: what DrawText returns
};

// Places the first `length` bytes of text in rect. advances[] holds the whole
// pixel advance of every byte value; control bytes have advance 0.
void layoutText(const unsigned char* text, size_t length, const RECT& rect, DWORD format,
                const std::array<int, 256>& advances, const CellMetrics& metrics, TextLayout& out);

// The clipping that applies to a draw. An empty rectangle (right <= left or
// bottom <= top, as when the caller leaves them 0) does not clip on that axis.
struct ClipBox {
    bool clipX = false;
    bool clipY = false;
    LONG left = 0, top = 0, right = 0, bottom = 0;
};
ClipBox clipBoxFor(const RECT& rect, DWORD format);

// --- Atlas packing (rows of glyphs, one pixel apart) -------------------------
class AtlasPacker {
public:
    explicit AtlasPacker(int width, int maxHeight);
    // False when the glyph does not fit even at the largest height.
    bool place(int w, int h, int& x, int& y);
    int width() const { return width_; }
    int usedHeight() const { return rowTop_ + rowHeight_; }

private:
    int width_;
    int maxHeight_;
    int penX_ = 1;
    int rowTop_ = 1;
    int rowHeight_ = 0;
};

// --- Cache -------------------------------------------------------------------
struct Glyph {
    int advance = 0;          // whole pixels
    int left = 0, top = 0;    // bitmap offset from pen and baseline (top upwards)
    int width = 0, height = 0;
    int atlasX = 0, atlasY = 0;
    bool inAtlas = false;
};

class FaceSource; // FreeType face, private to font_face.cpp

// One font description: its face, metrics, glyphs and the atlas's coverage in
// memory. No device and no device object: it serves fonts on any device.
struct FontEntry {
    LOGFONTA desc{};
    std::unique_ptr<FaceSource> face;
    std::string familyName, styleName; // of the face that was found
    CellMetrics metrics;
    Bar underline, strikeout;
    int solidX = 0, solidY = 0; // a fully covered texel the bars sample
    std::array<Glyph, 256> glyphs{};
    std::array<bool, 256> loaded{};
    std::array<int, 256> advances{};

    std::vector<uint8_t> coverage; // atlasWidth * atlasHeight
    int atlasWidth = 0;
    int atlasHeight = 0;
    std::unique_ptr<AtlasPacker> packer;
    uint64_t revision = 0; // counts changes to coverage

    int users = 0; // fonts using the entry
    uint64_t lastUse = 0;

    FontEntry();
    ~FontEntry();
    FontEntry(const FontEntry&) = delete;
    FontEntry& operator=(const FontEntry&) = delete;
    // Finds and opens the face and rasterises printable ASCII; false when no
    // face fits.
    bool prepare();
    // Rasterises the glyphs text needs that are not loaded yet.
    void ensureGlyphs(const unsigned char* text, size_t length);
};

// The entry's coverage as a texture of one device, shared by the fonts of
// that description on that device and freed with the last of them. It holds
// the texture only: the fonts hold the device.
struct DeviceAtlas {
    IDirect3DDevice8* device = nullptr; // not held; every user holds it
    FontEntry* entry = nullptr;
    compat::ComPtr<IDirect3DTexture8> texture;
    int textureHeight = 0;
    uint64_t uploadedRevision = 0;
    uint64_t generation = 0; // counts textures made, so a font knows to bind anew
    int users = 0;

    // Makes or refreshes the texture from the entry; false when the device
    // refuses.
    bool sync();
};

// Finds or makes the entry and the device's atlas for (device, desc) and
// counts one more user of each.
HRESULT acquireAtlas(IDirect3DDevice8* device, const LOGFONTA& desc, DeviceAtlas** atlas);
// One user fewer: the atlas goes with its last user, the entry stays cached
// idle (see font_cache.cpp for how long).
void releaseAtlas(DeviceAtlas* atlas);

// How much work the cache did.
struct CacheCounters {
    uint64_t faceLookups = 0; // face searches plus face loads
    uint64_t rasterisedGlyphs = 0;
    uint64_t textureCreations = 0;
    uint64_t textureUploads = 0;
};

bool sameDescription(const LOGFONTA& a, const LOGFONTA& b);

} // namespace compat_font
