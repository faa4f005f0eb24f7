// Windows half of finding a font description's face: GDI selects the font the
// description names, as it would for drawing, and hands over that font's
// data; FreeType then rasterises it exactly as on Linux.
#include "font_locate.h"

#include "load_report.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace compat_font {
namespace {

constexpr DWORD tableTag(char a, char b, char c, char d)
{
    // GetFontData takes the tag with its first character in the low byte.
    return DWORD(uint8_t(a)) | DWORD(uint8_t(b)) << 8 | DWORD(uint8_t(c)) << 16 | DWORD(uint8_t(d)) << 24;
}

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t bigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool fontData(HDC dc, DWORD table, std::vector<unsigned char>& out)
{
    const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0)
        return false;
    out.resize(size);
    return GetFontData(dc, table, 0, out.data(), size) == size;
}

// In a collection, the selected face is the one whose table directory is the
// one GetFontData gives for table 0.
int faceIndexInCollection(const std::vector<unsigned char>& collection, const std::vector<unsigned char>& face)
{
    if (collection.size() < 12 || face.size() < 12)
        return -1;
    const uint32_t faces = bigEndian32(&collection[8]);
    const size_t directory = 12 + 16 * size_t(bigEndian16(&face[4]));
    for (uint32_t i = 0; i < faces && 12 + 4 * size_t(i) + 4 <= collection.size(); ++i) {
        const size_t offset = bigEndian32(&collection[12 + 4 * size_t(i)]);
        if (offset + directory <= collection.size() && directory <= face.size() &&
            std::memcmp(&collection[offset], face.data(), directory) == 0)
            return int(i);
    }
    return -1;
}

class ScreenFont {
public:
    explicit ScreenFont(const LOGFONTA& desc)
        : dc_(CreateCompatibleDC(nullptr)), font_(CreateFontIndirectA(&desc))
    {
        if (dc_ && font_)
            old_ = SelectObject(dc_, font_);
    }
    ~ScreenFont()
    {
        if (old_)
            SelectObject(dc_, old_);
        if (font_)
            DeleteObject(font_);
        if (dc_)
            DeleteDC(dc_);
    }
    ScreenFont(const ScreenFont&) = delete;
    ScreenFont& operator=(const ScreenFont&) = delete;
    HDC dc() const { return old_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_ = nullptr;
};

// A name of the face from its own 'name' table: the Windows English record,
// else the Macintosh one; non-ASCII characters show as '?'.
std::string faceName(const std::vector<unsigned char>& table, uint16_t id)
{
    if (table.size() < 6)
        return {};
    const size_t count = bigEndian16(&table[2]), strings = bigEndian16(&table[4]);
    std::string fallback;
    for (size_t i = 0; i < count && 6 + 12 * (i + 1) <= table.size(); ++i) {
        const uint8_t* record = &table[6 + 12 * i];
        const uint16_t platform = bigEndian16(record), encoding = bigEndian16(record + 2);
        const uint16_t language = bigEndian16(record + 4), length = bigEndian16(record + 8);
        const size_t start = strings + bigEndian16(record + 10);
        if (bigEndian16(record + 6) != id || start + length > table.size())
            continue;
        if (platform == 3 && encoding <= 1 && language == 0x409) {
            std::string name;
            for (size_t at = start; at + 1 < start + length; at += 2) {
                const uint16_t c = bigEndian16(&table[at]);
                name += c < 0x80 ? char(c) : '?';
            }
            return name;
        }
        if (platform == 1 && encoding == 0 && fallback.empty())
            fallback.assign(reinterpret_cast<const char*>(&table[start]), length);
    }
    return fallback;
}

// GDI gives the face it has nearest the name, which may be another family
// (and GDI may still call it by the name asked for): one line names the
// family of the face's own data, so a player whose system maps the name
// elsewhere sees why the text looks as it does.
void reportChoice(const LOGFONTA& desc, HDC dc)
{
    char asked[LF_FACESIZE + 1] = {};
    std::memcpy(asked, desc.lfFaceName, LF_FACESIZE);
    std::vector<unsigned char> names;
    std::string given = "?";
    if (fontData(dc, tableTag('n', 'a', 'm', 'e'), names)) {
        given = faceName(names, 1);
        const std::string style = faceName(names, 2);
        if (!style.empty())
            given += " " + style;
    }
    char line[LF_FACESIZE + 200];
    std::snprintf(line, sizeof line, "font \"%s\" (height %ld) asked for, GDI gives \"%.120s\"", asked,
                  static_cast<long>(desc.lfHeight), given.c_str());
    compat::reportLine(line);
}

} // namespace

bool locateFace(const LOGFONTA& desc, FaceLocation& out)
{
    out = FaceLocation{};
    ScreenFont selected(desc);
    HDC dc = selected.dc();
    if (!dc)
        return false;
    reportChoice(desc, dc);
    std::vector<unsigned char> face;
    if (!fontData(dc, 0, face)) // not an outline font
        return false;
    std::vector<unsigned char> collection;
    if (fontData(dc, tableTag('t', 't', 'c', 'f'), collection)) {
        const int index = faceIndexInCollection(collection, face);
        if (index < 0)
            return false;
        out.data = std::move(collection);
        out.index = index;
    } else {
        out.data = std::move(face);
    }
    // What GDI would synthesise: bold for a bold request on a lighter face,
    // a slant for an italic request on an upright one.
    // The slant is the one fontconfig gives on Linux, so both builds draw
    // the same glyphs.
    std::vector<unsigned char> os2;
    if (fontData(dc, tableTag('O', 'S', '/', '2'), os2) && os2.size() >= 64) {
        const LONG wanted = desc.lfWeight <= 0 ? FW_NORMAL : desc.lfWeight;
        out.embolden = wanted >= FW_SEMIBOLD && bigEndian16(&os2[4]) < FW_SEMIBOLD;
        if (desc.lfItalic && !(bigEndian16(&os2[62]) & 1)) {
            out.transformed = true;
            out.xy = 0.2;
        }
    }
    return true;
}

} // namespace compat_font
