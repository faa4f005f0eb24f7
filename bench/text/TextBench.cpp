// Game-over frames on the real device: a font made, used and released in
// every frame against one font kept for the run, drawing the same texts.
// Goal: the per-frame font costs at most 1.1 times the kept one; the ratio
// counter of BM_AlternatingBlocks is the figure. Needs a
// display; run it under tests/support/with-xvfb.sh with vblank_mode=0.
#include "DisplayDevice.h"
#include "game/Globals.h"
#include "graphics/TextLabel.h"

#include <benchmark/benchmark.h>
#include <d3dx8.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

IDirect3DDevice8* g_benchDevice = nullptr;

bool openDevice(HWND& window, IDirect3D8*& direct3d)
{
    window = test_display::createWindow("text bench");
    if (!window)
        return false;
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        return false;
    return SUCCEEDED(test_display::createDevice(direct3d, window, &g_benchDevice));
}

// The game-over overlay's two texts, over a cleared frame, presented.
void drawFrame(TextLabel& label, int countdown)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", countdown);
    g_benchDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    g_benchDevice->BeginScene();
    label.draw("Continue = Enter~~~Exit = Esc", 615.0f, 300.0f, 0xFFFF1414);
    label.draw(text, 640.0f, 320.0f, 0xFFFF1414);
    g_benchDevice->EndScene();
    g_benchDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void BM_KeptFont(benchmark::State& state)
{
    TextLabel label;
    label.create(g_benchDevice);
    int countdown = 600;
    for (auto _ : state) {
        drawFrame(label, countdown);
        countdown = countdown > 1 ? countdown - 1 : 600;
    }
}
BENCHMARK(BM_KeptFont)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// No other font of the description lives meanwhile (the game's status label
// would keep the entry in use): the idle entry keeps the glyphs, and the
// atlas texture is made and filled again each frame.
void BM_FontPerFrame(benchmark::State& state)
{
    int countdown = 600;
    for (auto _ : state) {
        TextLabel label;
        label.create(g_benchDevice);
        drawFrame(label, countdown);
        countdown = countdown > 1 ? countdown - 1 : 600;
    }
}
BENCHMARK(BM_FontPerFrame)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

// What the per-frame font adds by itself: a cache hit and its release.
void BM_CreateAndRelease(benchmark::State& state)
{
    for (auto _ : state) {
        ID3DXFont* font = nullptr;
        D3DXCreateFontIndirect(g_benchDevice, &g_hudFont, &font);
        benchmark::DoNotOptimize(font);
        font->Release();
    }
}
BENCHMARK(BM_CreateAndRelease);

// Both kinds of frame in alternating blocks, so drift in the machine's load
// falls on both alike; the counters give each kind's median block time per
// frame and their ratio.
void BM_AlternatingBlocks(benchmark::State& state)
{
    constexpr int kBlock = 25;
    TextLabel kept;
    kept.create(g_benchDevice);
    std::vector<double> keptTimes, freshTimes;
    int countdown = 600;
    auto block = [&](bool fresh) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) {
            if (fresh) {
                TextLabel label;
                label.create(g_benchDevice);
                drawFrame(label, countdown);
            } else {
                drawFrame(kept, countdown);
            }
            countdown = countdown > 1 ? countdown - 1 : 600;
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kBlock;
    };
    for (auto _ : state) {
        keptTimes.push_back(block(false));
        freshTimes.push_back(block(true));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double keptUs = median(keptTimes), freshUs = median(freshTimes);
    state.counters["kept_us"] = keptUs;
    state.counters["per_frame_us"] = freshUs;
    state.counters["ratio"] = keptUs > 0 ? freshUs / keptUs : 0;
}
BENCHMARK(BM_AlternatingBlocks)->MinTime(4.0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    HWND window = nullptr;
    IDirect3D8* direct3d = nullptr;
    if (!openDevice(window, direct3d)) {
        std::fprintf(stderr, "bench_text: no device (run it with a display)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();

    // The game's order: the device first, the last font after it, whose
    // release frees the device.
    {
        TextLabel last;
        last.create(g_benchDevice);
        g_benchDevice->Release();
    }
    direct3d->Release();
    DestroyWindow(window);
    benchmark::Shutdown();
    return 0;
}
