// Cell metrics, line layout, clipping and atlas packing of the font object,
// on plain numbers: no face, no device.
#include "font_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace compat_font;

namespace {

// Liberation Serif's vertical metrics: 2048 units per em, Windows ascent
// 1825 and descent 443.
constexpr int kUnitsPerEm = 2048, kWinAscent = 1825, kWinDescent = 443;

TEST(CellMetrics, HeightSignSelectsCellOrEm)
{
    struct Case {
        LONG height;
        int ppem, ascent, cell;
    };
    const Case cases[] = {
        {28, 25, 23, 28},  // the cell: 2048 * 28 / 2268 = 25.3 ppem
        {-25, 25, 22, 27}, // the em: 22.3 + 5.4 pixels of cell
        {0, kDefaultPpem, 14, 17},
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const CellMetrics m = cellMetricsFor(c.height, kUnitsPerEm, kWinAscent, kWinDescent);
        EXPECT_EQ(m.ppem, c.ppem) << c.height;
        EXPECT_EQ(m.ascent, c.ascent) << c.height;
        EXPECT_EQ(m.cellHeight, c.cell) << c.height;
    }
}

TEST(CellMetrics, FaceWithoutVerticalMetricsUsesTheEm)
{
    const CellMetrics m = cellMetricsFor(28, 2048, 0, 0);
    EXPECT_EQ(m.ppem, 28);
    EXPECT_EQ(m.cellHeight, 28);
    EXPECT_EQ(cellMetricsFor(-2147483647 - 1, 2048, 1825, 443).ppem, 1 << 16); // no overflow
}

// Every printable byte 10 pixels wide, 'i' 4, so widths are easy to read.
std::array<int, 256> testAdvances()
{
    std::array<int, 256> a{};
    for (int c = 0x20; c < 0x7F; ++c)
        a[c] = 10;
    a['i'] = 4;
    return a;
}

const CellMetrics kMetrics{25, 23, 28};

TextLayout layOut(const std::string& text, RECT rect, DWORD format)
{
    TextLayout out;
    layoutText(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rect, format, testAdvances(),
               kMetrics, out);
    return out;
}

TEST(Layout, HorizontalPlacement)
{
    struct Case {
        const char* what;
        RECT rect;
        DWORD format;
        const char* text;
        LONG left;
    };
    const Case cases[] = {
        // The game's rectangles: right 0, so centred on left / 2.
        {"centred on 680", {1360, 20, 0, 0}, DT_CENTER, "Health: 100", 625},   // 110 wide
        {"half a pixel rounds down", {615, 300, 0, 0}, DT_CENTER, "Exit i", 283}, // 48 wide
        {"150 pixels at 200", {200, 20, 0, 0}, DT_CENTER, "0123456789abcde", 25},
        {"negative sum floors", {-15, 0, 0, 0}, DT_CENTER, "ab", -18},
        {"left", {30, 0, 500, 100}, DT_LEFT, "abc", 30},
        {"right", {30, 0, 500, 100}, DT_RIGHT, "abc", 470},
        {"centre in a box", {100, 0, 201, 100}, DT_CENTER, "abc", 135},
    };
    for (const Case& c : cases) {
        const TextLayout out = layOut(c.text, c.rect, c.format);
        int width = 0;
        for (const char* p = c.text; *p; ++p)
            width += testAdvances()[static_cast<unsigned char>(*p)];
        const LONG expected = c.left;
        ASSERT_FALSE(out.glyphs.empty()) << c.what;
        EXPECT_EQ(out.glyphs.front().penX, expected) << c.what;
        EXPECT_EQ(out.extent.left, expected) << c.what;
        EXPECT_EQ(out.extent.right, expected + width) << c.what;
        EXPECT_EQ(out.glyphs.front().baseline, c.rect.top + kMetrics.ascent) << c.what;
        EXPECT_EQ(out.height, kMetrics.cellHeight) << c.what;
    }
}

TEST(Layout, FloorOfTheCentredLeftEdge)
{
    // A 151-pixel text at 200 starts at 24, a 150-pixel one at 25.
    std::array<int, 256> a{};
    a['w'] = 151;
    a['v'] = 150;
    TextLayout out;
    const RECT rect{200, 20, 0, 0};
    layoutText(reinterpret_cast<const unsigned char*>("w"), 1, rect, DT_CENTER, a, kMetrics, out);
    EXPECT_EQ(out.glyphs[0].penX, 24);
    layoutText(reinterpret_cast<const unsigned char*>("v"), 1, rect, DT_CENTER, a, kMetrics, out);
    EXPECT_EQ(out.glyphs[0].penX, 25);
}

TEST(Layout, PensAdvanceByWholePixels)
{
    const TextLayout out = layOut("aib", RECT{0, 0, 0, 0}, DT_LEFT);
    ASSERT_EQ(out.glyphs.size(), 3u);
    EXPECT_EQ(out.glyphs[0].penX, 0);
    EXPECT_EQ(out.glyphs[1].penX, 10);
    EXPECT_EQ(out.glyphs[2].penX, 14);
}

TEST(Layout, LineBreaksAndHeight)
{
    // Each line centred on its own width; a trailing break adds no line.
    const TextLayout two = layOut("abcd\r\nab\n", RECT{0, 100, 200, 300}, DT_CENTER);
    EXPECT_EQ(two.height, 2 * kMetrics.cellHeight);
    ASSERT_EQ(two.glyphs.size(), 6u);
    EXPECT_EQ(two.glyphs[0].penX, 80);
    EXPECT_EQ(two.glyphs[4].penX, 90);
    EXPECT_EQ(two.glyphs[4].baseline, 100 + kMetrics.cellHeight + kMetrics.ascent);
    EXPECT_EQ(two.extent.top, 100);
    EXPECT_EQ(two.extent.bottom, 100 + 2 * kMetrics.cellHeight);
    EXPECT_EQ(two.extent.left, 80);
    EXPECT_EQ(two.extent.right, 120);

    const TextLayout single = layOut("ab\ncd", RECT{0, 0, 0, 0}, DT_SINGLELINE);
    EXPECT_EQ(single.height, kMetrics.cellHeight);
    ASSERT_EQ(single.glyphs.size(), 5u);
    EXPECT_EQ(single.glyphs[3].penX, 20); // the break takes no room

    EXPECT_EQ(layOut("\n\n", RECT{0, 0, 0, 0}, DT_LEFT).height, 2 * kMetrics.cellHeight);
    EXPECT_EQ(layOut("", RECT{0, 0, 0, 0}, DT_LEFT).height, 0);
}

TEST(Layout, VerticalPlacement)
{
    EXPECT_EQ(layOut("a", RECT{0, 100, 50, 200}, DT_SINGLELINE | DT_BOTTOM).extent.top, 200 - 28);
    EXPECT_EQ(layOut("a", RECT{0, 100, 50, 200}, DT_SINGLELINE | DT_VCENTER).extent.top, 136);
    EXPECT_EQ(layOut("a", RECT{0, 100, 50, 200}, DT_TOP).extent.top, 100);
}

TEST(Clip, EmptyRectangleOrNoClipDoesNotClip)
{
    const ClipBox game = clipBoxFor(RECT{1360, 20, 0, 0}, DT_CENTER);
    EXPECT_FALSE(game.clipX);
    EXPECT_FALSE(game.clipY);
    const ClipBox noClip = clipBoxFor(RECT{0, 0, 100, 100}, DT_NOCLIP);
    EXPECT_FALSE(noClip.clipX || noClip.clipY);
    const ClipBox box = clipBoxFor(RECT{10, 20, 100, 200}, DT_LEFT);
    EXPECT_TRUE(box.clipX && box.clipY);
    EXPECT_EQ(box.right, 100);
    const ClipBox wideOnly = clipBoxFor(RECT{10, 20, 100, 0}, DT_LEFT);
    EXPECT_TRUE(wideOnly.clipX);
    EXPECT_FALSE(wideOnly.clipY);
}

TEST(AtlasPacker, RowsWithAGapAndAFullAtlas)
{
    AtlasPacker packer(32, 32);
    int x = 0, y = 0;
    ASSERT_TRUE(packer.place(10, 8, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    ASSERT_TRUE(packer.place(10, 5, x, y));
    EXPECT_EQ(x, 12);
    ASSERT_TRUE(packer.place(10, 5, x, y)); // 23 + 10 + 1 > 32: next row
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 10);
    EXPECT_FALSE(packer.place(40, 4, x, y));
    ASSERT_TRUE(packer.place(10, 15, x, y));
    EXPECT_FALSE(packer.place(10, 15, x, y)); // no room left below
}

} // namespace
