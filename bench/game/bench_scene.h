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

// Five enemies in a row, ten player shots left of them and ten enemy shots
// right of them: nothing collides, nothing leaves the field in one pass.
inline std::vector<Position> enemyPositions()
{
    return {{-4.0f, 3.0f}, {-2.0f, 3.0f}, {0.0f, 3.0f}, {2.0f, 3.0f}, {4.0f, 3.0f}};
}
inline std::vector<Position> playerShotPositions()
{
    std::vector<Position> p;
    for (int i = 0; i < 10; ++i)
        p.push_back({-6.5f, -4.0f + static_cast<float>(i)});
    return p;
}
inline std::vector<Position> enemyShotPositions()
{
    std::vector<Position> p;
    for (int i = 0; i < 10; ++i)
        p.push_back({6.5f, -4.0f + static_cast<float>(i)});
    return p;
}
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

struct Rate {
    double passesPerSecond;   // by the clock
    double cpuMsPerPass;      // by processor time
};

// Runs in a process of its own: a window and context of its own.
Rate directGlPasses(const Scene& scene, int passes);
// Opens a bare SDL window with a GL context and presents once.
void bareSdlFirstFrame();

}  // namespace bench
