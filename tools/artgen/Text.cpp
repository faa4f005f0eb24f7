// FreeType text setting for the title; kerning is left out (the title's
// letters space well without it), hinting is FreeType's default.
#include "Text.h"

#include <algorithm>
#include <cstdio>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace artgen {

// Asks fontconfig for the face, then accepts the answer only if its path contains the expected
// file name: fontconfig offers its nearest match when a font is missing. The returned path is not
// tested for existence; renderText gives an empty mask if it cannot be opened.
std::string findTitleFont()
{
    const char* fallback = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
    std::string found;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:style=Bold"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        // file points into storage owned by match, so the path is copied before the pattern is
        // destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            found = reinterpret_cast<const char*>(file);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    // Only the face we asked for keeps the title the same on every machine.
    if (found.find("LiberationSans-Bold.ttf") == std::string::npos)
        found = fallback;
    return found;
}

// Walks the text twice, first to size the mask, then to draw; each byte is one character code, and
// one that fails to load is skipped.
TextMask renderText(const std::string& fontPath, const std::string& text, int pixelSize)
{
    TextMask mask;
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return mask;
    FT_Face face;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        std::fprintf(stderr, "artgen: cannot open font %s\n", fontPath.c_str());
        FT_Done_FreeType(library);
        return mask;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // FreeType gives these in 1/64 pixel, so 640 >> 6 is 10 pixels. The descender is negative
    // below the baseline, hence the sign change.
    int ascent = int(face->size->metrics.ascender >> 6), descent = int(-face->size->metrics.descender >> 6);
    // First pass: the width.
    long pen = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT))
            continue;
        pen += face->glyph->advance.x;
    }
    // Two spare columns on each side: advances totalling 1000 give 15 + 4 = 19.
    mask.width = int(pen >> 6) + 4;
    mask.height = ascent + descent;
    mask.baseline = ascent;
    mask.coverage.assign(size_t(mask.width) * mask.height, 0.0f);
    pen = 2 << 6;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER))
            continue;
        const FT_Bitmap& bmp = face->glyph->bitmap;
        // bitmap_top counts up from the baseline while rows count down: baseline 20 and top 15
        // start at row 5.
        int ox = int(pen >> 6) + face->glyph->bitmap_left, oy = mask.baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bmp.rows; ++row)
            for (unsigned col = 0; col < bmp.width; ++col) {
                int x = ox + int(col), y = oy + int(row);
                if (x < 0 || y < 0 || x >= mask.width || y >= mask.height)
                    continue;
                float v = bmp.buffer[row * unsigned(bmp.pitch) + col] / 255.0f;
                float& c = mask.coverage[size_t(y) * mask.width + x];
                // Glyph boxes can overlap; keeping the larger value stops an empty corner from
                // erasing a neighbour's ink.
                c = std::max(c, v);
            }
        pen += face->glyph->advance.x;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return mask;
}

} // namespace artgen
