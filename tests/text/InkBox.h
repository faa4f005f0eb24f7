// The box of pixels that differ from the background in a read-back frame,
// for checks on where text landed, with a pixel or so of tolerance.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace ink {

// The box of pixels that differ from the background, or empty.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    bool empty() const { return right < left; }
    double centreX() const { return (left + right + 1) / 2.0; }
};

inline Box inkedBox(const std::vector<DWORD>& pixels, UINT width, UINT height, DWORD background,
                    int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    if (x1 < 0)
        x1 = int(width);
    if (y1 < 0)
        y1 = int(height);
    Box ink;
    bool any = false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if ((pixels[size_t(y) * width + x] & 0xFFFFFFu) == (background & 0xFFFFFFu))
                continue;
            if (!any) {
                ink = Box{x, y, x, y};
                any = true;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

} // namespace ink
