// What the play benchmark draws, shared by the game's run and the direct
// OpenGL loop: the scripted positions, and the models' vertex data as the
// game loaded it, passed between the two processes in a small file.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Position {
    float x, y;
};

// The small scene: five enemies in a row, ten player shots left of them and
// ten enemy shots right of them. The large one: fifty enemies in five rows
// and a hundred shots of each side in columns. Nothing collides, nothing
// leaves the field in one pass.
inline std::vector<Position> enemyPositions(int count)
{
    std::vector<Position> p;
    for (int i = 0; i < count; ++i)
        p.push_back({-4.0f + 2.0f * static_cast<float>(i % 5) + 0.15f * static_cast<float>(i / 5 % 2),
                     3.0f + 0.3f * static_cast<float>(i / 5)});
    return p;
}
inline std::vector<Position> shotColumn(int count, float x)
{
    std::vector<Position> p;
    for (int i = 0; i < count; ++i)
        p.push_back({x - 0.3f * static_cast<float>(i / 10), -4.0f + static_cast<float>(i % 10)});
    return p;
}
inline std::vector<Position> playerShotPositions(int count) { return shotColumn(count, -6.5f); }
inline std::vector<Position> enemyShotPositions(int count)
{
    std::vector<Position> p = shotColumn(count, 6.5f);
    for (Position& q : p)
        q.x = 13.0f - q.x;  // columns grow to the right
    return p;
}
struct SceneSize {
    int enemies;
    int shots;  // of each side
};
constexpr SceneSize kSmallScene = {5, 10};
constexpr SceneSize kLargeScene = {50, 100};
const Position kShipPosition = {0.0f, -5.0f};

struct Subset {
    std::uint32_t faceStart = 0, faceCount = 0;
    float diffuse[4] = {}, ambient[4] = {}, emissive[4] = {};
    std::string texture;  // as the model names it, relative to the game folder
};

struct Model {
    // Position, normal and texture coordinate: eight floats a vertex.
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Subset> subsets;
};

struct Scene {
    Model ship, enemy, bullet;
};

inline void writeModel(std::FILE* f, const Model& m)
{
    std::fprintf(f, "%zu %zu %zu\n", m.vertices.size(), m.indices.size(), m.subsets.size());
    for (float v : m.vertices)
        std::fprintf(f, "%a ", v);
    std::fprintf(f, "\n");
    for (std::uint32_t i : m.indices)
        std::fprintf(f, "%u ", i);
    std::fprintf(f, "\n");
    for (const Subset& s : m.subsets) {
        std::fprintf(f, "%u %u", s.faceStart, s.faceCount);
        for (const float* c : {s.diffuse, s.ambient, s.emissive})
            for (int k = 0; k < 4; ++k)
                std::fprintf(f, " %a", c[k]);
        std::fprintf(f, " %s\n", s.texture.empty() ? "-" : s.texture.c_str());
    }
}

inline bool readModel(std::FILE* f, Model& m)
{
    size_t nv = 0, ni = 0, ns = 0;
    if (std::fscanf(f, "%zu %zu %zu", &nv, &ni, &ns) != 3)
        return false;
    m.vertices.resize(nv);
    for (float& v : m.vertices)
        if (std::fscanf(f, "%a", &v) != 1)
            return false;
    m.indices.resize(ni);
    for (std::uint32_t& i : m.indices)
        if (std::fscanf(f, "%u", &i) != 1)
            return false;
    m.subsets.resize(ns);
    for (Subset& s : m.subsets) {
        if (std::fscanf(f, "%u %u", &s.faceStart, &s.faceCount) != 2)
            return false;
        for (float* c : {s.diffuse, s.ambient, s.emissive})
            for (int k = 0; k < 4; ++k)
                if (std::fscanf(f, "%a", &c[k]) != 1)
                    return false;
        char name[512];
        if (std::fscanf(f, "%511s", name) != 1)
            return false;
        s.texture = std::string(name) == "-" ? "" : name;
    }
    return true;
}

// Processor time of the whole process, the renderer's threads included:
// steadier than the clock on a shared machine.
inline double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time of the calling thread alone (the main thread's share).
inline double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Rate {
    double passesPerSecond;      // by the clock
    double cpuMsPerPass;         // by processor time
    double mainThreadMsPerPass;  // by the main thread's processor time
    double glCallsPerPass;
};

// Parts of a play frame, for drawing one alone (on both sides, the same
// parts): the background's two copies; the status texts and life icons;
// the ship, enemies and shots.
enum Part : unsigned {
    kBackground = 1,
    kTexts = 2,
    kModels = 4,
    kWholeFrame = kBackground | kTexts | kModels,
};

// Runs in a process of its own: a window and context of its own.
Rate directGlPasses(const Scene& scene, SceneSize size, int passes, unsigned parts = kWholeFrame);

}  // namespace bench
