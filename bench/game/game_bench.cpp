// The whole game's figures, each measured in a process of its own and
// printed as one table: play (a small and a large scene) and game-over
// passes through the game's own operations against a direct OpenGL loop,
// with processor time, the main thread's share and GL calls per pass, and
// each part of the play frame alone on both sides; start-up of this
// program's game and of the shipped program against the bare-window
// program; the presents' pace at the default rate; processor time at the
// designed pace with no setting beside the peer game's (Debian's
// chromium-bsu, where installed); peak memory, and memory over a long run. Run without
// arguments (scripts/bench.sh does, on a private display with vblank_mode=0
// and KORVANE_PACE_HZ=0, which the pace figure alone undoes).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_scene.h"
#include "gl_count.h"
#include "game/Game.h"

namespace {

long statusKb(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return value;
}

long long monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The game's own start-up, as run makes it.
Game* startGame()
{
    setenv("COMPAT_UNATTENDED", "1", 1);
    Game* game = new Game(GetModuleHandleA(nullptr));
    game->startUp();
    return game;
}

// The game's own shutdown, as run ends.
void stopGame(Game* game)
{
    game->shutDown();
    delete game;
}

template <class T>
void place(std::list<T>& list, const std::vector<bench::Position>& at, float radius)
{
    list.resize(at.size());
    auto it = list.begin();
    for (const bench::Position& p : at) {
        T& item = *it++;
        Vector3 v = {p.x, p.y, 0.0f};
        if constexpr (std::is_same_v<T, Shot>)
            item.position = v;
        else
            item.reset(100, v, 3);
        item.sphere.setCentre(v);
        item.sphere.setRadius(radius);
    }
}

// The scene's enemies and shots where the benchmark wants them, before the frame.
void script(Game& game, GameState state, bench::SceneSize size)
{
    game.state = state;
    if (state == GameOver) {
        game.player.health = 0;
        game.player.lives = 0;
        game.player.setDestroyed(true);
        game.gameOverCountdown = 600;
    } else {
        game.player.reset(100, {bench::kShipPosition.x, bench::kShipPosition.y, 0.0f}, 3);
    }
    place(game.enemies, bench::enemyPositions(size.enemies),
          static_cast<float>(game.enemyModel.getBoundingRadius() * 0.55));
    const float shot = static_cast<float>(game.bulletModel.getBoundingRadius() * 0.7);
    place(game.playerShots, bench::playerShotPositions(size.shots), shot);
    place(game.enemyShots, bench::enemyShotPositions(size.shots), shot);
}

// A play frame of some of its parts, through the game's own objects and in
// the order renderFrame draws them; renderFrame itself for the whole frame.
void drawParts(Game& game, unsigned parts)
{
    if (parts == bench::kWholeFrame) {
        game.renderFrame();
        return;
    }
    game.setCamera();
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (SUCCEEDED(g_device->BeginScene())) {
        if (parts & bench::kBackground) {
            SpriteImage& back = game.backgroundImage;
            back.scroll();
            game.spriteRenderer.begin();
            if (back.getPositionY() > -1000.0f)
                game.spriteRenderer.draw(back.getTexture(), back.getScale(), back.getPosition());
            if (back.getSecondPositionY() > -1000.0f)
                game.spriteRenderer.draw(back.getTexture(), back.getScale(), back.getSecondPosition());
            if (back.getPositionY() > 600.0f)
                back.setPosition(0.0f, -1400.0f);
            if (back.getSecondPositionY() > 600.0f)
                back.setSecondPosition(0.0f, -1400.0f);
            game.spriteRenderer.end();
        }
        if (parts & bench::kTexts) {
            char text[64];
            std::snprintf(text, sizeof text, "FPS: %f", game.fps);
            game.textLabel.draw(text, 200.0f, 20.0f, 0xFFFF3232);
            std::snprintf(text, sizeof text, "Health: %d", game.player.getHealth());
            game.textLabel.draw(text, 1360.0f, 20.0f, 0xFF3232FF);
            std::snprintf(text, sizeof text, "Score: %d", game.score);
            game.textLabel.draw(text, 1360.0f, 40.0f, 0xFF3232FF);
            const D3DXVECTOR2 origin = game.livesImage.getPosition();
            for (int i = 0; i < game.player.getLives(); ++i)
                game.spriteRenderer.draw(game.livesImage.getTexture(), game.livesImage.getScale(),
                                         D3DXVECTOR2(origin.x + static_cast<float>(40 * i), origin.y));
        }
        if (parts & bench::kModels) {
            const Vector3 p = game.player.getPosition();
            game.shipModel.draw(g_device, p.x, p.y, p.z);
            for (const Fighter& e : game.enemies)
                game.enemyModel.draw(g_device, e.getPosition().x, e.getPosition().y, e.getPosition().z);
            for (const std::list<Shot>* shots : {&game.playerShots, &game.enemyShots})
                for (const Shot& shot : *shots)
                    game.bulletModel.draw(g_device, shot.position.x, shot.position.y, shot.position.z);
        }
        g_device->EndScene();
    }
    g_device->Present(nullptr, nullptr, nullptr, nullptr);
    g_device->SetTexture(0, nullptr);
}

bench::Rate passesPerSecond(Game& game, GameState state, bench::SceneSize size, int passes,
                            unsigned parts = bench::kWholeFrame)
{
    const auto pass = [&] {
        game.advancePass();
        script(game, state, size);
        drawParts(game, parts);
    };
    for (int i = 0; i < passes / 10 + 10; ++i)
        pass();
    const double cpuStart = bench::processCpuSeconds();
    const double threadStart = bench::threadCpuSeconds();
    const unsigned long long callsStart = bench::g_glCalls;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i)
        pass();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {passes / seconds, (bench::processCpuSeconds() - cpuStart) * 1000.0 / passes,
            (bench::threadCpuSeconds() - threadStart) * 1000.0 / passes,
            static_cast<double>(bench::g_glCalls - callsStart) / passes};
}

void printRate(const bench::Rate& rate)
{
    std::printf("passes_per_second=%f cpu_ms_per_pass=%f main_ms_per_pass=%f gl_calls_per_pass=%f vmhwm_kb=%ld\n",
                rate.passesPerSecond, rate.cpuMsPerPass, rate.mainThreadMsPerPass, rate.glCallsPerPass,
                statusKb("VmHWM"));
}

// One play pass in runPass's order: update, draw, wait until due, present.
void pacedPlayPass(Game& game)
{
    game.advancePass();
    script(game, Playing, bench::kSmallScene);
    game.drawFrame();
    game.waitForPass();
    game.presentFrame();
}

// Presents at the default pace: the game's play pass in runPass's order,
// timed at each present for `seconds` after a second to settle.
void pace(Game& game, double seconds)
{
    for (int i = 0; i < 60; ++i)
        pacedPlayPass(game);
    std::vector<long long> at;
    const double cpuStart = bench::processCpuSeconds();
    const long long start = monotonicNs();
    const long long end = start + static_cast<long long>(seconds * 1e9);
    at.push_back(start);
    while (at.back() < end) {
        pacedPlayPass(game);
        at.push_back(monotonicNs());
    }
    const double elapsed = static_cast<double>(at.back() - start) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuStart;
    std::vector<double> intervals;
    for (size_t i = 1; i < at.size(); ++i)
        intervals.push_back(static_cast<double>(at[i] - at[i - 1]) / 1e6);
    std::sort(intervals.begin(), intervals.end());
    // Passes in each whole second of the run: their lowest and highest.
    double low = 1e9, high = 0;
    size_t next = 1;
    for (int second = 1; second <= static_cast<int>(seconds); ++second) {
        const long long until = start + static_cast<long long>(second) * 1000000000LL;
        size_t count = 0;
        while (next < at.size() && at[next] <= until) {
            ++count;
            ++next;
        }
        low = std::min(low, static_cast<double>(count));
        high = std::max(high, static_cast<double>(count));
    }
    std::printf("pace_rate=%f pace_low=%f pace_high=%f pace_p99_ms=%f pace_max_ms=%f pace_cpu_per_second=%f\n",
                static_cast<double>(intervals.size()) / elapsed, low, high,
                intervals[intervals.size() * 99 / 100], intervals.back(), cpu / elapsed);
}

// Processor time of every thread of the process per second of play at the
// designed pace, the game's own (the default rate), as runPass keeps it.
// Measured for `seconds` after a second to settle.
void costPerSecond(Game& game, double seconds)
{
    for (int i = 0; i < 60; ++i)
        pacedPlayPass(game);
    const double cpuStart = bench::processCpuSeconds();
    const long long start = monotonicNs();
    long passes = 0;
    while (monotonicNs() - start < static_cast<long long>(seconds * 1e9)) {
        pacedPlayPass(game);
        ++passes;
    }
    const double elapsed = static_cast<double>(monotonicNs() - start) / 1e9;
    std::printf("cost_rate=%f cost_cpu_per_second=%f\n", static_cast<double>(passes) / elapsed,
                (bench::processCpuSeconds() - cpuStart) / elapsed);
}

bench::Model dumpModel(const MeshModel& model, const char* fileName)
{
    bench::Model out;
    ID3DXMesh* mesh = model.mesh;
    const DWORD fvf = mesh->GetFVF();
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    const bool normals = (fvf & D3DFVF_NORMAL) != 0;
    const bool uv = ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) >= 1;
    BYTE* vertices = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        const float* v = reinterpret_cast<const float*>(vertices + static_cast<size_t>(i) * stride);
        const float* n = normals ? v + 3 : nullptr;
        const float* t = uv ? v + 3 + (normals ? 3 : 0) : nullptr;
        out.vertices.insert(out.vertices.end(), {v[0], v[1], v[2], n ? n[0] : 0.0f, n ? n[1] : 0.0f,
                                                 n ? n[2] : 1.0f, t ? t[0] : 0.0f, t ? t[1] : 0.0f});
    }
    mesh->UnlockVertexBuffer();
    BYTE* indices = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
        out.indices.push_back(wide ? reinterpret_cast<const DWORD*>(indices)[i]
                                   : reinterpret_cast<const WORD*>(indices)[i]);
    mesh->UnlockIndexBuffer();

    // Texture names as the file gives them; the game keeps only the textures.
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    ID3DXMesh* again = nullptr;
    D3DXLoadMeshFromX(fileName, D3DXMESH_SYSTEMMEM, g_device, nullptr, &materials, &count, &again);
    DWORD ranges = 0;
    mesh->GetAttributeTable(nullptr, &ranges);
    std::vector<D3DXATTRIBUTERANGE> table(ranges);
    mesh->GetAttributeTable(table.data(), &ranges);
    for (const D3DXATTRIBUTERANGE& r : table) {
        if (r.AttribId >= model.materialCount)
            continue;
        bench::Subset s;
        s.faceStart = r.FaceStart;
        s.faceCount = r.FaceCount;
        const D3DMATERIAL8& m = model.materials[r.AttribId];
        const D3DCOLORVALUE* colours[] = {&m.Diffuse, &m.Ambient, &m.Emissive};
        float* targets[] = {s.diffuse, s.ambient, s.emissive};
        for (int k = 0; k < 3; ++k) {
            targets[k][0] = colours[k]->r;
            targets[k][1] = colours[k]->g;
            targets[k][2] = colours[k]->b;
            targets[k][3] = colours[k]->a;
        }
        if (materials && r.AttribId < count) {
            const auto* records = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
            if (records[r.AttribId].pTextureFilename && model.textures[r.AttribId])
                s.texture = records[r.AttribId].pTextureFilename;
        }
        out.subsets.push_back(s);
    }
    if (materials)
        materials->Release();
    if (again)
        again->Release();
    return out;
}

// Everything a process measures comes back as one line of key=value.
int child(int argc, char** argv)
{
    const std::string mode = argv[1];
    if (mode == "startup") {
        // The steps of startUp, timed one by one for the report.
        setenv("COMPAT_UNATTENDED", "1", 1);
        const long long t0 = monotonicNs();
        Game* game = new Game(GetModuleHandleA(nullptr));
        game->startClock();
        game->createWindow();
        const long long t1 = monotonicNs();
        game->createDevice();
        const long long t2 = monotonicNs();
        game->setupScene();
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        game->runPass();
        const long long t3 = monotonicNs();
        std::printf("window_ms=%f device_ms=%f scene_frame_ms=%f ", (t1 - t0) / 1e6, (t2 - t1) / 1e6, (t3 - t2) / 1e6);
        std::printf("first_frame_ns=%lld\n", monotonicNs());
        std::fflush(stdout);
        stopGame(game);
        return 0;
    }
    if (mode == "gl" && argc > 5) {
        std::FILE* f = std::fopen(argv[3], "r");
        bench::Scene scene;
        if (!f || !bench::readModel(f, scene.ship) || !bench::readModel(f, scene.enemy) ||
            !bench::readModel(f, scene.bullet)) {
            std::fprintf(stderr, "bench: cannot read the scene file\n");
            return 1;
        }
        std::fclose(f);
        const unsigned parts = argc > 6 ? static_cast<unsigned>(std::atoi(argv[6])) : bench::kWholeFrame;
        printRate(
            bench::directGlPasses(scene, {std::atoi(argv[4]), std::atoi(argv[5])}, std::atoi(argv[2]), parts));
        return 0;
    }
    if (mode == "cost") {
        // As a player runs it: no LP_NUM_THREADS, the default pace.
        unsetenv("LP_NUM_THREADS");
        unsetenv("KORVANE_PACE_HZ");
    }

    if (mode == "pace")
        unsetenv("KORVANE_PACE_HZ");  // the default rate
    Game* game = startGame();
    if (mode == "dump" && argc > 2) {
        std::FILE* f = std::fopen(argv[2], "w");
        bench::writeModel(f, dumpModel(game->shipModel, "Data/ship.x"));
        bench::writeModel(f, dumpModel(game->enemyModel, "Data/enemy1.x"));
        bench::writeModel(f, dumpModel(game->bulletModel, "Data/bullet.x"));
        std::fclose(f);
        std::printf("dumped=1\n");
    } else if (mode == "play" && argc > 4) {
        const unsigned parts = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : bench::kWholeFrame;
        printRate(
            passesPerSecond(*game, Playing, {std::atoi(argv[3]), std::atoi(argv[4])}, std::atoi(argv[2]), parts));
    } else if (mode == "cost" && argc > 2) {
        costPerSecond(*game, std::atof(argv[2]));
    } else if (mode == "gameover" && argc > 2) {
        printRate(passesPerSecond(*game, GameOver, bench::kSmallScene, std::atoi(argv[2])));
    } else if (mode == "pace" && argc > 2) {
        pace(*game, std::atof(argv[2]));
    } else if (mode == "long" && argc > 3) {
        // The game's life over and over: intro, play with ships lost, game
        // over, then Enter to continue or (one game over in 25) the whole
        // countdown back to the intro. The rules run every pass; a frame is
        // drawn every `every` passes, and on every game-over pass, whose
        // font is made and released each frame.
        const long passes = std::atol(argv[2]);
        const long every = std::max(1L, std::atol(argv[3]));
        long rssStart = 0, rssMiddle = 0, rendered = 0, gameOvers = 0, inState = 0;
        GameState last = game->state;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < passes; ++i) {
            // The start is taken once every text and state has been seen
            // (the first whole countdown comes about 50000 passes in).
            if (i == passes / 10)
                rssStart = statusKb("VmRSS");
            if (i == passes / 2)
                rssMiddle = statusKb("VmRSS");
            game->advancePass();
            if (game->state == GameOver || i % every == 0) {
                game->renderFrame();
                ++rendered;
            }
            inState = game->state == last ? inState + 1 : 0;
            if (game->state != last && game->state == GameOver)
                ++gameOvers;
            last = game->state;
            if (game->state == Intro && inState == 200)
                game->state = Playing;  // as Enter does
            else if (game->state == Playing && inState > 0 && inState % 500 == 0)
                game->player.health = 0;  // a ship lost on the next update
            else if (game->state == GameOver && inState == 50 && gameOvers % 25 != 0)
                game->restartGame();  // as Enter does
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rss_start_kb=%ld rss_middle_kb=%ld rss_end_kb=%ld vmhwm_kb=%ld rendered=%ld game_overs=%ld "
                    "seconds=%f\n",
                    rssStart, rssMiddle, statusKb("VmRSS"), statusKb("VmHWM"), rendered, gameOvers, seconds);
    } else {
        std::fprintf(stderr, "bench: unknown mode %s\n", mode.c_str());
        return 1;
    }
    std::fflush(stdout);
    stopGame(game);
    return 0;
}

using Figures = std::map<std::string, double>;

// Runs this program with `args`, or with `program` set, that one.
Figures measure(const std::string& args, const std::string& program = "")
{
    Figures figures;
    const std::string command = program.empty() ? "/proc/" + std::to_string(getpid()) + "/exe " + args : program;
    const long long spawned = monotonicNs();
    std::FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    std::string output;
    while (p && std::fgets(buffer, sizeof buffer, p))
        output += buffer;
    const int status = p ? pclose(p) : -1;
    if (status != 0) {
        std::fprintf(stderr, "bench: '%s' failed (%d)\n", args.c_str(), status);
        std::exit(1);
    }
    std::istringstream words(output);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            figures[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    }
    if (figures.count("first_frame_ns"))
        figures["startup_ms"] = (figures["first_frame_ns"] - static_cast<double>(spawned)) / 1e6;
    return figures;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The bare-window program beside this one.
std::string bareWindowProgram()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "bench_bare_window";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "bench_bare_window";
}

// The shipped program (not this one), timed to its first present by the
// preloaded probe, which then ends it.
std::string shippedProgram() { return std::string("LD_PRELOAD=") + KORVANE_PRESENT_PROBE + " BENCH_PROBE_FIRST_FRAME=1 " + KORVANE_SHIPPED_PROGRAM; }

const char* const kPeerGame = "/usr/games/chromium-bsu";

// Processor time of every thread of a process so far, in seconds.
double processCpuOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are the 12th and 13th fields after the name.
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A program's first visible window, once it has one (xdotool waits).
std::string windowOf(pid_t pid)
{
    const std::string command = "timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                                " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    char line[64] = {};
    const bool got = p && std::fgets(line, sizeof line, p);
    if (p)
        pclose(p);
    std::string id = got ? line : "";
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

void xdotool(const std::string& args)
{
    const std::string command = "xdotool " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "bench: xdotool %s failed\n", args.c_str());
}

// A program on the same display, as a player starts it (no
// LP_NUM_THREADS, its designed pace, a home of its own): the processor time
// of all its threads and its presents, counted by the preloaded probe, over
// `seconds`. On its opening screen after two seconds to settle, or with
// `inPlay` as a player plays: Enter once, then fire held and the arrows in
// turn from a second after. Empty where the program is not there.
Figures outsideRun(const char* program, double seconds, bool inPlay)
{
    Figures f;
    char home[] = "/tmp/korvane-bench-outside-XXXXXX";
    if (access(program, X_OK) != 0 || !mkdtemp(home))
        return f;
    const std::string countFile = std::string(home) + "/presents";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home, 1);
        setenv("LD_PRELOAD", KORVANE_PRESENT_PROBE, 1);
        setenv("BENCH_PROBE_COUNT_FILE", countFile.c_str(), 1);
        unsetenv("LP_NUM_THREADS");
        unsetenv("KORVANE_PACE_HZ");
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto presents = [&] {
        unsigned long long n = 0;
        const int fd = open(countFile.c_str(), O_RDONLY);
        if (fd >= 0 && pread(fd, &n, sizeof n, 0) != static_cast<ssize_t>(sizeof n))
            n = 0;
        if (fd >= 0)
            close(fd);
        return static_cast<double>(n);
    };
    if (pid > 0) {
        static const char* const kArrows[] = {"Left", "Up", "Right", "Down"};
        if (inPlay) {
            const std::string window = windowOf(pid);
            if (!window.empty())
                xdotool("windowfocus --sync " + window);
            usleep(1000000);
            // Held for a fifth of a second: a game that reads the keys down
            // at each pass misses a tap between two; shorter than the
            // server's repeat delay, so it is one press for either game.
            xdotool("keydown Return");
            usleep(200000);
            xdotool("keyup Return");
            usleep(800000);
            xdotool("keydown space");
        } else {
            usleep(2000000);
        }
        const double cpu0 = processCpuOf(pid), presents0 = presents();
        const long long t0 = monotonicNs();
        if (inPlay) {
            // A quarter of a second on each arrow in turn.
            const int steps = static_cast<int>(seconds * 4);
            for (int i = 0; i < steps; ++i) {
                const char* arrow = kArrows[i % 4];
                xdotool(std::string("keydown ") + arrow);
                usleep(250000);
                xdotool(std::string("keyup ") + arrow);
            }
        } else {
            usleep(static_cast<useconds_t>(seconds * 1e6));
        }
        const double cpu = processCpuOf(pid) - cpu0, shown = presents() - presents0;
        const double elapsed = static_cast<double>(monotonicNs() - t0) / 1e9;
        if (inPlay)
            xdotool("keyup space");
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (shown > 0) {
            f["fps"] = shown / elapsed;
            f["cpu_per_second"] = cpu / elapsed;
            f["cpu_ms_per_frame"] = cpu * 1000.0 / shown;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return f;
}

struct Side {
    std::vector<double> rate, cpu, main, calls;
    void add(Figures& f)
    {
        rate.push_back(f["passes_per_second"]);
        cpu.push_back(f["cpu_ms_per_pass"]);
        main.push_back(f["main_ms_per_pass"]);
        calls.push_back(f["gl_calls_per_pass"]);
    }
};

int driver()
{
    const char* env = std::getenv("BENCH_PASSES");
    const int passes = env ? std::atoi(env) : 1500;
    const char* longEnv = std::getenv("BENCH_LONG_PASSES");
    const long longPasses = longEnv ? std::atol(longEnv) : 1000000;
    const char* everyEnv = std::getenv("BENCH_LONG_RENDER_EVERY");
    const long every = everyEnv ? std::atol(everyEnv) : 250;
    const char* costEnv = std::getenv("BENCH_COST_SECONDS");
    const double costSeconds = costEnv ? std::atof(costEnv) : 5.0;
    const int kCostRounds = 3, kPartRounds = 3;
    const char* paceEnv = std::getenv("BENCH_PACE_SECONDS");
    const double paceSeconds = paceEnv ? std::atof(paceEnv) : 8.0;
    // BENCH_ONLY=startup runs the start-up row alone, in more rounds as
    // they are short.
    const char* only = std::getenv("BENCH_ONLY");
    const bool startupOnly = only && std::strcmp(only, "startup") == 0;
    const char* playEnv = std::getenv("BENCH_PLAY_SECONDS");
    const double playSeconds = playEnv ? std::atof(playEnv) : 20.0;
    const int kPlayRounds = 5;
    // Processor time a frame in play, the shipped program beside the peer
    // game, both driven by the same keys; interleaved rounds.
    std::vector<double> playedMs, playedFps, peerPlayMs, peerPlayFps, playedVsPeer;
    const auto playRounds = [&] {
        for (int r = 0; r < kPlayRounds; ++r) {
            std::fprintf(stderr, "in-play round %d of %d: %.0f s of each program in play\n", r + 1, kPlayRounds,
                         playSeconds);
            Figures ours = outsideRun(KORVANE_SHIPPED_PROGRAM, playSeconds, true);
            Figures peer = outsideRun(kPeerGame, playSeconds, true);
            if (!ours.count("cpu_ms_per_frame") || !peer.count("cpu_ms_per_frame"))
                continue;
            playedMs.push_back(ours["cpu_ms_per_frame"]);
            playedFps.push_back(ours["fps"]);
            peerPlayMs.push_back(peer["cpu_ms_per_frame"]);
            peerPlayFps.push_back(peer["fps"]);
            playedVsPeer.push_back(playedMs.back() / peerPlayMs.back());
        }
    };
    const auto playedRow = [&] {
        if (playedVsPeer.empty())
            std::printf("| processor time a frame in play, the shipped program beside the peer game | | peer game "
                        "not installed (%s) | | | <= 0.25 |\n",
                        kPeerGame);
        else
            std::printf("| processor time a frame in play (Enter, fire held, the arrows in turn; %.0f s, no setting), "
                        "the shipped program, ms (frames/s) | %.2f (%.1f) | peer game (%s) played alike: %.2f ms "
                        "(%.1f) | %.2f | | <= 0.25 |\n",
                        playSeconds, median(playedMs), median(playedFps), kPeerGame, median(peerPlayMs),
                        median(peerPlayFps), median(playedVsPeer));
    };
    if (only && std::strcmp(only, "play") == 0) {
        playRounds();
        std::printf("| figure | measured | against | ratio | ratio by processor time | goal |\n"
                    "|---|---|---|---|---|---|\n");
        playedRow();
        return 0;
    }
    const int rounds = 7;
    const int kStartupRounds = 15;

    char scene[] = "/tmp/korvane-bench-scene-XXXXXX";
    if (!startupOnly) {
        const int fd = mkstemp(scene);
        if (fd < 0)
            return 1;
        close(fd);
        measure(std::string("dump ") + scene);
    }

    const auto sized = [](bench::SceneSize size) {
        return " " + std::to_string(size.enemies) + " " + std::to_string(size.shots);
    };
    const std::string n = std::to_string(passes);
    // Interleaved rounds, so a burst of load elsewhere hits both sides of a
    // ratio alike; each ratio is the median of the rounds' own ratios.
    Side play, gl, playLarge, glLarge, over;
    std::vector<double> playVsGl, playVsGlCpu, largeVsGl, largeVsGlCpu, overVsPlay, overVsPlayCpu;
    std::vector<double> startup, bare, startVsBare, windowMs, deviceMs, frameMs, shipped, shippedVsBare;
    std::vector<double> bareQuad, shippedVsBareQuad;
    // The same first start with Mesa's shader cache off, as after installing.
    // All three through the probe, which counts what llvmpipe compiles.
    const std::string noCache = std::string("MESA_SHADER_CACHE_DISABLE=true LD_PRELOAD=") + KORVANE_PRESENT_PROBE +
                                " BENCH_PROBE_FIRST_FRAME=1 ";
    std::vector<double> coldShipped, coldBare, coldBareQuad, coldVsBare, coldModules, coldBareModules, coldQuadModules;
    double playHwm = 0;
    const std::string barePath = bareWindowProgram();
    // Start-up, each program as a player starts it (no LP_NUM_THREADS): the
    // game's steps in this program, the shipped program, the bare window.
    const std::string asPlayed = "env -u LP_NUM_THREADS ";
    for (int r = 0; r < kStartupRounds; ++r) {
        std::fprintf(stderr, "start-up round %d of %d\n", r + 1, kStartupRounds);
        Figures st = measure("startup", asPlayed + "/proc/" + std::to_string(getpid()) + "/exe startup");
        Figures sh = measure("shipped", asPlayed + shippedProgram());
        Figures bw = measure("bare", asPlayed + barePath);
        Figures bq = measure("bare quad", asPlayed + barePath + " quad");
        startup.push_back(st["startup_ms"]);
        shipped.push_back(sh["startup_ms"]);
        bare.push_back(bw["startup_ms"]);
        startVsBare.push_back(startup.back() / bare.back());
        shippedVsBare.push_back(shipped.back() / bare.back());
        bareQuad.push_back(bq["startup_ms"]);
        shippedVsBareQuad.push_back(shipped.back() / bareQuad.back());
        Figures csh = measure("shipped, no shader cache", asPlayed + noCache + KORVANE_SHIPPED_PROGRAM);
        Figures cbw = measure("bare, no shader cache", asPlayed + noCache + barePath);
        Figures cbq = measure("bare quad, no shader cache", asPlayed + noCache + barePath + " quad");
        coldShipped.push_back(csh["startup_ms"]);
        coldBare.push_back(cbw["startup_ms"]);
        coldBareQuad.push_back(cbq["startup_ms"]);
        coldVsBare.push_back(coldShipped.back() / coldBare.back());
        coldModules.push_back(csh["llvm_modules"]);
        coldBareModules.push_back(cbw["llvm_modules"]);
        coldQuadModules.push_back(cbq["llvm_modules"]);
        windowMs.push_back(st["window_ms"]);
        deviceMs.push_back(st["device_ms"]);
        frameMs.push_back(st["scene_frame_ms"]);
    }
    for (int r = 0; r < rounds && !startupOnly; ++r) {
        std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        Figures p = measure("play " + n + sized(bench::kSmallScene));
        Figures g = measure("gl " + n + " " + scene + sized(bench::kSmallScene));
        Figures pl = measure("play " + n + sized(bench::kLargeScene));
        Figures gll = measure("gl " + n + " " + scene + sized(bench::kLargeScene));
        Figures o = measure("gameover " + n);
        playHwm = std::max(playHwm, p["vmhwm_kb"]);
        play.add(p);
        gl.add(g);
        playLarge.add(pl);
        glLarge.add(gll);
        over.add(o);
        playVsGl.push_back(play.rate.back() / gl.rate.back());
        playVsGlCpu.push_back(gl.cpu.back() / play.cpu.back());
        largeVsGl.push_back(playLarge.rate.back() / glLarge.rate.back());
        largeVsGlCpu.push_back(glLarge.cpu.back() / playLarge.cpu.back());
        overVsPlay.push_back(over.rate.back() / play.rate.back());
        overVsPlayCpu.push_back(play.cpu.back() / over.cpu.back());
    }
    const auto startupRow = [&] {
        std::printf("| start-up to first presented frame, ms (window %.0f, device and assets %.0f, scene and first "
                    "frame %.0f) | %.1f | bare-window program %.1f | %.2f | | <= 1.2 |\n",
                    median(windowMs), median(deviceMs), median(frameMs), median(startup), median(bare),
                    median(startVsBare));
        std::printf("| start-up of the shipped program (korvane3d) to its first present, ms | %.1f | bare-window "
                    "program %.1f | %.2f | | <= 1.2 |\n",
                    median(shipped), median(bare), median(shippedVsBare));
        std::printf("| start-up of the shipped program against a bare window that also draws one textured, blended "
                    "quad (the rasteriser's first-draw set-up, which a clear alone never pays), ms | %.1f | bare "
                    "window and quad %.1f (bare window alone %.1f) | %.2f | | reported |\n",
                    median(shipped), median(bareQuad), median(bare), median(shippedVsBareQuad));
        std::printf("| first start of the shipped program with Mesa's shader cache off (MESA_SHADER_CACHE_DISABLE=true), "
                    "ms to its first present (shader programs llvmpipe compiles for it) | %.1f (%.0f) | bare-window "
                    "program %.1f (%.0f); bare window and quad %.1f (%.0f) | %.2f | | <= 1.3 |\n",
                    median(coldShipped), median(coldModules), median(coldBare), median(coldBareModules), median(coldBareQuad),
                    median(coldQuadModules), median(coldVsBare));
    };
    if (startupOnly) {
        std::printf("| figure | measured | against | ratio | ratio by processor time | goal |\n"
                    "|---|---|---|---|---|---|\n");
        startupRow();
        return 0;
    }
    // Each part of the play frame alone, on both sides.
    const unsigned partList[] = {bench::kBackground, bench::kTexts, bench::kModels};
    std::map<unsigned, std::vector<double>> partGame, partGl, partRatio;
    const std::string partPasses = std::to_string(std::max(100, passes / 2));
    for (int r = 0; r < kPartRounds; ++r) {
        std::fprintf(stderr, "parts round %d of %d\n", r + 1, kPartRounds);
        for (unsigned part : partList) {
            Figures p = measure("play " + partPasses + sized(bench::kSmallScene) + " " + std::to_string(part));
            Figures g = measure("gl " + partPasses + " " + scene + sized(bench::kSmallScene) + " " + std::to_string(part));
            partGame[part].push_back(p["cpu_ms_per_pass"]);
            partGl[part].push_back(g["cpu_ms_per_pass"]);
            partRatio[part].push_back(p["cpu_ms_per_pass"] / g["cpu_ms_per_pass"]);
        }
    }
    std::remove(scene);

    // Processor time at the designed pace with no setting, beside the peer's.
    std::vector<double> costSecond, costRate, costMsFrame, peerSecond, peerFps, peerMsFrame, costVsPeer;
    for (int r = 0; r < kCostRounds; ++r) {
        std::fprintf(stderr, "cost round %d of %d: %.0f s of play, then the peer game\n", r + 1, kCostRounds,
                     costSeconds);
        Figures c = measure("cost " + std::to_string(costSeconds));
        costSecond.push_back(c["cost_cpu_per_second"]);
        costRate.push_back(c["cost_rate"]);
        costMsFrame.push_back(c["cost_cpu_per_second"] * 1000.0 / c["cost_rate"]);
        Figures peer = outsideRun(kPeerGame, costSeconds, false);
        if (peer.count("cpu_ms_per_frame")) {
            peerSecond.push_back(peer["cpu_per_second"]);
            peerFps.push_back(peer["fps"]);
            peerMsFrame.push_back(peer["cpu_ms_per_frame"]);
            costVsPeer.push_back(costMsFrame.back() / peerMsFrame.back());
        }
    }

    playRounds();

    std::fprintf(stderr, "pace: %.0f s at the default rate\n", paceSeconds);
    Figures paced = measure("pace " + std::to_string(paceSeconds));
    std::fprintf(stderr, "long run: %ld passes\n", longPasses);
    Figures longRun = measure("long " + std::to_string(longPasses) + " " + std::to_string(every));

    const char* threads = std::getenv("LP_NUM_THREADS");
    const char* vblank = std::getenv("vblank_mode");
    std::printf("Korvane 3D, whole game: medians of %d interleaved rounds of %d passes "
                "(LP_NUM_THREADS=%s, vblank_mode=%s, DISPLAY=%s)\n\n",
                rounds, passes, threads ? threads : "unset", vblank ? vblank : "unset",
                std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset");
    std::printf("| figure | measured | against | ratio | ratio by processor time | goal |\n"
                "|---|---|---|---|---|---|\n");
    const auto playRow = [&](const char* what, Side& game, Side& direct, std::vector<double>& ratio,
                             std::vector<double>& cpuRatio, const char* goal) {
        std::printf("| play passes/s, %s | %.0f (%.2f ms cpu) | direct OpenGL loop %.0f (%.2f ms cpu) | %.2f | %.2f "
                    "| %s |\n",
                    what, median(game.rate), median(game.cpu), median(direct.rate), median(direct.cpu),
                    median(ratio), median(cpuRatio), goal);
    };
    playRow("5 enemies + 20 shots", play, gl, playVsGl, playVsGlCpu, ">= 1.0");
    playRow("50 enemies + 200 shots", playLarge, glLarge, largeVsGl, largeVsGlCpu, ">= 0.95");
    std::printf("| main thread ms/pass, 5 + 20 / 50 + 200 | %.3f / %.3f | direct OpenGL loop %.3f / %.3f | | | "
                "reported |\n",
                median(play.main), median(playLarge.main), median(gl.main), median(glLarge.main));
    std::printf("| GL calls/pass, 5 + 20 / 50 + 200 / game over | %.0f / %.0f / %.0f | direct OpenGL loop (immediate "
                "mode) %.0f / %.0f | | | reported |\n",
                median(play.calls), median(playLarge.calls), median(over.calls), median(gl.calls),
                median(glLarge.calls));
    std::printf("| game-over passes/s, font made and released each frame | %.0f (%.2f ms cpu) | play %.0f "
                "| %.2f | %.2f | >= 0.9 |\n",
                median(over.rate), median(over.cpu), median(play.rate), median(overVsPlay), median(overVsPlayCpu));
    startupRow();
    std::printf("| pace at the default rate, passes/s over %.0f s (lowest / highest whole second) | %.2f (%.0f / %.0f) "
                "| | | | 60 +- 0.5 |\n",
                paceSeconds, paced["pace_rate"], paced["pace_low"], paced["pace_high"]);
    std::printf("| pace: interval between presents, 99th percentile / longest, ms | %.2f / %.2f | | | | p99 <= 20 |\n",
                paced["pace_p99_ms"], paced["pace_max_ms"]);
    std::printf("| pace: processor time per second of play at that rate, s | %.3f | | | | reported |\n",
                paced["pace_cpu_per_second"]);
    if (costVsPeer.empty())
        std::printf("| processor time per second of play at the designed pace, no setting, s (ms a frame at passes/s) "
                    "| %.3f (%.2f at %.1f) | peer game not installed (%s) | | | <= 0.30 |\n",
                    median(costSecond), median(costMsFrame), median(costRate), kPeerGame);
    else
        std::printf("| processor time per second of play at the designed pace, no setting, s (ms a frame at passes/s) "
                    "| %.3f (%.2f at %.1f) | peer game (%s) on its opening screen, no setting: %.3f s a second, %.2f "
                    "ms a frame at %.1f frames/s | %.2f a frame | | <= 0.30 s; <= 0.25 a frame |\n",
                    median(costSecond), median(costMsFrame), median(costRate), kPeerGame, median(peerSecond),
                    median(peerMsFrame), median(peerFps), median(costVsPeer));
    playedRow();
    std::printf("| play part alone (clear, the part, present), ms cpu a pass: background / texts and icons / models "
                "| %.2f / %.2f / %.2f | direct OpenGL loop %.2f / %.2f / %.2f | %.2f / %.2f / %.2f | | reported |\n",
                median(partGame[bench::kBackground]), median(partGame[bench::kTexts]), median(partGame[bench::kModels]),
                median(partGl[bench::kBackground]), median(partGl[bench::kTexts]), median(partGl[bench::kModels]),
                median(partRatio[bench::kBackground]), median(partRatio[bench::kTexts]),
                median(partRatio[bench::kModels]));
    std::printf("| peak memory in play (VmHWM), MB | %.1f | | | | reported |\n", playHwm / 1024.0);
    std::printf("| long run: %ld passes (%.0f rendered, %.0f game overs, %.0f s), RSS MB at 10%% / 50%% / end "
                "| %.1f / %.1f / %.1f | | %+.2f MB | | flat |\n",
                longPasses, longRun["rendered"], longRun["game_overs"], longRun["seconds"],
                longRun["rss_start_kb"] / 1024.0, longRun["rss_middle_kb"] / 1024.0, longRun["rss_end_kb"] / 1024.0,
                (longRun["rss_end_kb"] - longRun["rss_start_kb"]) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The game reads Data/ from its working directory.
    if (access("Data/ship.x", R_OK) != 0 && chdir(KORVANE_SOURCE_DIR) != 0)
        return 1;
    if (argc > 1)
        return child(argc, argv);
    return driver();
}
