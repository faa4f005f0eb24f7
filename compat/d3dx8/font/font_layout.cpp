// Cell metrics, line layout and atlas packing for the font object: plain
// arithmetic, no FreeType and no device, so it can be checked on its own.
#include "font_internal.h"

#include <algorithm>
#include <cmath>

namespace compat_font {

CellMetrics cellMetricsFor(LONG lfHeight, int unitsPerEm, int ascentUnits, int descentUnits)
{
    CellMetrics m;
    const int cellUnits = ascentUnits + descentUnits;
    if (unitsPerEm <= 0 || cellUnits <= 0 || ascentUnits < 0 || descentUnits < 0) {
        // A face without usable vertical metrics: treat the em as the cell.
        const int size = lfHeight > 0 ? int(lfHeight) : lfHeight < 0 ? int(-int64_t(lfHeight)) : kDefaultPpem;
        m.ppem = std::max(1, size);
        m.ascent = m.ppem;
        m.cellHeight = m.ppem;
        return m;
    }
    if (lfHeight > 0) {
        // The requested height is the whole cell; the em is what fits in it.
        m.cellHeight = int(lfHeight);
        m.ppem = std::max(1, int(std::lround(double(unitsPerEm) * lfHeight / cellUnits)));
        m.ascent = int(std::lround(double(lfHeight) * ascentUnits / cellUnits));
        return m;
    }
    m.ppem = lfHeight < 0 ? int(std::min<int64_t>(-int64_t(lfHeight), 1 << 16)) : kDefaultPpem;
    const double scale = double(m.ppem) / unitsPerEm;
    m.ascent = int(std::lround(ascentUnits * scale));
    m.cellHeight = m.ascent + int(std::lround(descentUnits * scale));
    return m;
}

namespace {

// Floor of a / 2 for negative sums too (a centred text's left edge).
LONG floorHalf(int64_t a) { return LONG(a >= 0 ? a / 2 : -((-a + 1) / 2)); }

struct Line {
    size_t begin, end;
    int width;
};

} // namespace

void layoutText(const unsigned char* text, size_t length, const RECT& rect, DWORD format,
                const std::array<int, 256>& advances, const CellMetrics& metrics, TextLayout& out)
{
    out.glyphs.clear();
    out.lines.clear();
    out.extent = RECT{rect.left, rect.top, rect.left, rect.top};
    out.height = 0;
    if (!text || length == 0)
        return;

    // Split into lines: CR, LF or CR LF end a line unless DT_SINGLELINE.
    std::vector<Line> lines;
    const bool single = (format & DT_SINGLELINE) != 0;
    size_t start = 0;
    int width = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (!single && (c == '\n' || c == '\r')) {
            lines.push_back({start, i, width});
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
                ++i;
            start = i + 1;
            width = 0;
            continue;
        }
        width += advances[c];
    }
    // A trailing break does not start an empty last line.
    if (start < length || lines.empty())
        lines.push_back({start, length, width});

    const int lineHeight = metrics.cellHeight;
    out.height = int(lines.size()) * lineHeight;

    LONG top = rect.top;
    if (format & DT_BOTTOM)
        top = rect.bottom - out.height;
    else if (format & DT_VCENTER)
        top = floorHalf(int64_t(rect.top) + rect.bottom - out.height);

    LONG minX = 0, maxX = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        LONG x = rect.left;
        if (format & DT_CENTER)
            x = floorHalf(int64_t(rect.left) + rect.right - line.width);
        else if (format & DT_RIGHT)
            x = rect.right - line.width;
        const int baseline = int(top) + int(n) * lineHeight + metrics.ascent;
        if (n == 0 || x < minX)
            minX = x;
        if (n == 0 || x + line.width > maxX)
            maxX = x + line.width;
        out.lines.push_back({int(x), line.width, baseline});
        int pen = int(x);
        for (size_t i = line.begin; i < line.end; ++i) {
            const unsigned char c = text[i];
            out.glyphs.push_back({c, pen, baseline});
            pen += advances[c];
        }
    }
    out.extent = RECT{minX, top, maxX, top + out.height};
}

ClipBox clipBoxFor(const RECT& rect, DWORD format)
{
    ClipBox box;
    if (format & DT_NOCLIP)
        return box;
    box.clipX = rect.right > rect.left;
    box.clipY = rect.bottom > rect.top;
    box.left = rect.left;
    box.top = rect.top;
    box.right = rect.right;
    box.bottom = rect.bottom;
    return box;
}

AtlasPacker::AtlasPacker(int width, int maxHeight) : width_(width), maxHeight_(maxHeight) {}

bool AtlasPacker::place(int w, int h, int& x, int& y)
{
    // One free pixel around every glyph, so point sampling at a quad's edge
    // never picks up a neighbour.
    if (w + 2 > width_ || h + 2 > maxHeight_)
        return false;
    if (penX_ + w + 1 > width_) {
        rowTop_ += rowHeight_ + 1;
        penX_ = 1;
        rowHeight_ = 0;
    }
    if (rowTop_ + h + 1 > maxHeight_)
        return false;
    x = penX_;
    y = rowTop_;
    penX_ += w + 1;
    rowHeight_ = std::max(rowHeight_, h);
    return true;
}

} // namespace compat_font
