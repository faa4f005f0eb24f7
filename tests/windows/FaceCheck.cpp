// Prints what the font layer's Windows face lookup finds for a description
// given as FAMILY WEIGHT ITALIC (the game's text: "Times New Roman" 400 0):
// one line "family|style|embolden|slanted" of the face FreeType opens from
// the data GDI hands over. Exit code 1 when no face is found or it does not
// open. Run under Wine by the Windows tests.
#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "font_locate.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: face_check FAMILY WEIGHT ITALIC\n");
        return 2;
    }
    LOGFONTA desc{};
    desc.lfHeight = 28;
    desc.lfWeight = std::atoi(argv[2]);
    desc.lfItalic = BYTE(std::atoi(argv[3]) != 0);
    desc.lfCharSet = DEFAULT_CHARSET;
    desc.lfOutPrecision = OUT_TT_PRECIS;
    desc.lfQuality = PROOF_QUALITY;
    desc.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::strncpy(desc.lfFaceName, argv[1], LF_FACESIZE - 1);

    compat_font::FaceLocation where;
    if (!compat_font::locateFace(desc, where) || where.data.empty()) {
        std::printf("no face\n");
        return 1;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, where.data.data(), FT_Long(where.data.size()), where.index, &face) != 0) {
        std::printf("the face's data does not open\n");
        return 1;
    }
    std::printf("%s|%s|%d|%d\n", face->family_name ? face->family_name : "", face->style_name ? face->style_name : "",
                where.embolden ? 1 : 0, where.transformed ? 1 : 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
