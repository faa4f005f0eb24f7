// Draws fixed frames of the game through its own start-up and frame code,
// reads each back from the device's front buffer and writes the client area
// as a PNG in the current folder (which holds Data/): frame_intro.png,
// frame_play.png, frame_gameover.png. Built for Linux (the stand-in) and for
// Windows (run under Wine), so the two can be compared pixel by pixel.
// With KORVANE_FRAMES_HOLD set, each frame then stays on the screen until
// the caller has taken its own picture of it: the program writes
// frame_<name>.shown and waits for frame_<name>.taken.
// Exit code 0 when every frame was written.
#include <windows.h>
#include <d3d8.h>

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/Game.h"

namespace {

struct Pixels {
    UINT width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool writePng(const char* path, const Pixels& image)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (UINT y = 0; y < image.height; ++y)
            png_write_row(png, &image.rgb[size_t(y) * image.width * 3]);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

// The front buffer through the device's own call. In a window it is the
// desktop, so the client area is cut out at its place on the screen.
bool readClientArea(Game& game, Pixels& out)
{
    RECT client{};
    POINT origin{0, 0};
    D3DDISPLAYMODE mode{};
    if (!GetClientRect(game.window, &client) || !ClientToScreen(game.window, &origin) ||
        FAILED(game.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        return false;

    const UINT width = mode.Width, height = mode.Height;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(g_device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, &surface)))
        return false;
    const HRESULT hr = g_device->GetFrontBuffer(surface);
    if (FAILED(hr)) {
        std::fprintf(stderr, "frame_shots: GetFrontBuffer refused a desktop-sized surface (%ux%u, 0x%08X)\n", width,
                     height, static_cast<unsigned>(hr));
        surface->Release();
        return false;
    }

    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        surface->Release();
        return false;
    }
    out.width = UINT(client.right);
    out.height = UINT(client.bottom);
    out.rgb.assign(size_t(out.width) * out.height * 3, 0);
    for (UINT y = 0; y < out.height; ++y) {
        const LONG sy = origin.y + LONG(y);
        if (sy < 0 || sy >= LONG(height))
            continue;
        const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + sy * locked.Pitch);
        for (UINT x = 0; x < out.width; ++x) {
            const LONG sx = origin.x + LONG(x);
            if (sx < 0 || sx >= LONG(width))
                continue;
            unsigned char* p = &out.rgb[(size_t(y) * out.width + x) * 3];
            p[0] = BYTE(row[sx] >> 16);
            p[1] = BYTE(row[sx] >> 8);
            p[2] = BYTE(row[sx]);
        }
    }
    surface->UnlockRect();
    surface->Release();
    return true;
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool fileExists(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// Keeps the presented frame on the screen until the caller says it has it.
void holdFrame(const std::string& name)
{
    FILE* shown = std::fopen(("frame_" + name + ".shown").c_str(), "wb");
    if (!shown)
        return;
    std::fclose(shown);
    while (!fileExists("frame_" + name + ".taken")) {
        pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool shoot(Game& game, const std::string& name)
{
    const std::string path = "frame_" + name + ".png";
    pumpMessages();
    game.renderFrame();
    Pixels image;
    if (!readClientArea(game, image)) {
        std::fprintf(stderr, "frame_shots: cannot read the front buffer for %s\n", path.c_str());
        return false;
    }
    if (!writePng(path.c_str(), image)) {
        std::fprintf(stderr, "frame_shots: cannot write %s\n", path.c_str());
        return false;
    }
    if (std::getenv("KORVANE_FRAMES_HOLD"))
        holdFrame(name);
    return true;
}

Fighter enemyAt(float x, float y)
{
    Fighter enemy;
    enemy.position = Vector3{x, y, 0.0f};
    return enemy;
}

Shot shotAt(float x, float y)
{
    Shot shot{};
    shot.position = Vector3{x, y, 0.0f};
    return shot;
}

// The world of the play and game-over frames: every kind of thing at a fixed
// place, fixed figures in the status texts, the background at a fixed scroll.
void setWorld(Game& game, int lives)
{
    game.player.position = Vector3{-1.5f, -4.0f, 0.0f};
    game.player.destroyed = false;
    game.player.health = 72;
    game.player.lives = lives;
    game.score = 138;
    game.fps = 60.0f;
    game.enemies = {enemyAt(-4.0f, 3.5f), enemyAt(0.5f, 2.0f), enemyAt(4.0f, 4.5f)};
    game.playerShots = {shotAt(-1.5f, -1.0f), shotAt(-1.5f, 1.5f)};
    game.enemyShots = {shotAt(0.5f, -0.5f), shotAt(4.0f, 1.0f)};
    game.backgroundImage.setPosition(0.0f, -300.0f);
    game.backgroundImage.setSecondPosition(0.0f, -1300.0f);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    Game game(instance);
    game.startUp();
    // A few frames first, so the window is on the screen before any is read.
    for (int i = 0; i < 10; ++i) {
        pumpMessages();
        game.renderFrame();
    }

    bool ok = true;
    game.state = Intro;
    game.textLabel.addToCounter(-game.textLabel.addToCounter(0)); // the prompt's shown half
    ok = shoot(game, "intro") && ok;

    game.state = Playing;
    setWorld(game, 3);
    ok = shoot(game, "play") && ok;

    game.state = GameOver;
    setWorld(game, 0);
    game.gameOverCountdown = 421;
    ok = shoot(game, "gameover") && ok;

    game.shutDown();
    return ok ? 0 : 1;
}
