// Icons: the system's stock one (a token, nothing is drawn with it) and the
// program's own from its resources, read from their .ico files (frames of
// 32-bit bitmaps; frames in PNG are passed over). The window of a class with
// the program's icon shows it.
#include <windows.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "program_resources.h"
#include "win32_state.h"

extern "C" const CompatProgramResources compat_programResources __attribute__((weak));

namespace win32 {

namespace {

struct Token {
    int id;
};
Token g_stockIcon{1};

struct Icon {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // top row first
};

std::map<unsigned, std::unique_ptr<Icon>>& loadedIcons()
{
    static std::map<unsigned, std::unique_ptr<Icon>> icons;
    return icons;
}

unsigned readU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t readU32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A 32-bit frame: its bitmap header, then BGRA rows bottom first (the mask
// after them is not needed: the alpha says it all).
bool readFrame(const unsigned char* frame, std::size_t size, Icon& icon)
{
    if (size < 40 || readU32(frame) < 40)
        return false;
    const std::uint32_t header = readU32(frame);
    const auto width = static_cast<std::int32_t>(readU32(frame + 4));
    const auto doubledHeight = static_cast<std::int32_t>(readU32(frame + 8));
    if (readU16(frame + 12) != 1 || readU16(frame + 14) != 32 || readU32(frame + 16) != 0)
        return false;  // one plane, 32 bits, uncompressed only
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2)
        return false;
    const int height = doubledHeight / 2;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    if (header > size || size - header < bytes)
        return false;
    icon.width = width;
    icon.height = height;
    icon.argb.resize(static_cast<std::size_t>(width) * height);
    const unsigned char* rows = frame + header;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            icon.argb[static_cast<std::size_t>(height - 1 - y) * width + x] =
                readU32(rows + (static_cast<std::size_t>(y) * width + x) * 4);
    return true;
}

// The largest bitmap frame up to 64 x 64, which window managers scale down
// well; the file's first bitmap frame where none is that small.
std::unique_ptr<Icon> readIconFile(const unsigned char* file, std::size_t size)
{
    if (size < 6 || readU16(file) != 0 || readU16(file + 2) != 1)
        return nullptr;
    const unsigned count = readU16(file + 4);
    if (size < 6 + static_cast<std::size_t>(count) * 16)
        return nullptr;
    std::unique_ptr<Icon> best;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = file + 6 + i * 16;
        const std::uint32_t length = readU32(entry + 8);
        const std::uint32_t offset = readU32(entry + 12);
        if (offset > size || size - offset < length)
            continue;
        auto icon = std::make_unique<Icon>();
        if (!readFrame(file + offset, length, *icon))
            continue;
        const bool fits = icon->width <= 64 && icon->height <= 64;
        const bool bestFits = best && best->width <= 64 && best->height <= 64;
        if (!best || (fits && (!bestFits || icon->width > best->width)))
            best = std::move(icon);
    }
    return best;
}

const Icon* asIcon(HICON handle)
{
    for (auto& [id, icon] : loadedIcons())
        if (reinterpret_cast<HICON>(icon.get()) == handle)
            return icon.get();
    return nullptr;
}

}  // namespace

void setClassIcon(SDL_Window* window, HICON handle)
{
    const Icon* icon = asIcon(handle);
    if (!window || !icon)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon->argb.data()),
                                                              icon->width, icon->height, 32, icon->width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace win32

using namespace win32;

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!instance)
        return name == IDI_APPLICATION ? reinterpret_cast<HICON>(&g_stockIcon) : nullptr;
    // The program's own, by number; it is the only module.
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (instance != GetModuleHandleA(nullptr) || id == 0 || id >= 0x10000 || !&compat_programResources)
        return nullptr;
    auto& icons = loadedIcons();
    if (auto it = icons.find(static_cast<unsigned>(id)); it != icons.end())
        return reinterpret_cast<HICON>(it->second.get());
    const CompatProgramResources& resources = compat_programResources;
    for (std::size_t i = 0; i < resources.iconCount; ++i) {
        const CompatIconResource& resource = resources.icons[i];
        if (resource.id != id)
            continue;
        std::unique_ptr<Icon> icon = readIconFile(resource.file, resource.size);
        if (!icon)
            return nullptr;
        HICON handle = reinterpret_cast<HICON>(icon.get());
        icons.emplace(resource.id, std::move(icon));
        return handle;
    }
    return nullptr;
}
