// Text .x loading against Debian's libassimp, side by side in one run.
//
// In process, on two generated grids of about a million positions with texture
// coordinates and a material list: "smooth" (one normal per vertex) and
// "flat" (one normal per face corner, as flat-shading exporters write).
// Sides: reading the bytes only, our reader, our D3DXLoadMeshFromX filling
// a memory-only device's buffers, and libassimp with no post-processing.
//
// As whole processes, on generated files of about 1, 5 and 20 MB of two
// shapes (smooth grids, and wavy grids with one normal a triangle named by
// all three corners): xinspect against `assimp info FILE -r`, output thrown
// away. With the argument "processes", these rows alone.
//
// Every side runs once untimed first; then each round runs every side once,
// the order turning by one each round, and the medians are compared.
#include "FakeDevice.h"
#include "xfile_reader.h"

#include <d3dx8.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSide = 1000;  // kSide * kSide vertices in the smooth in-process grid
// The flat grid's side: its file stays under the reader's 256 MB limit.
constexpr int kFlatSide = 970;
constexpr int kRounds = 5;
constexpr int kProcessRounds = 7;

struct Vec {
    double x, y, z;
};

Vec gridPoint(int x, int y) { return {x * 0.01, y * 0.01, 0.05 * ((x * 7 + y * 3) % 11)}; }
// Curved everywhere, so that no two neighbouring triangles share a plane.
Vec wavyPoint(int x, int y) { return {x * 0.01, y * 0.01, 0.2 * std::sin(x * 0.3) * std::cos(y * 0.2)}; }

// A side x side grid of quads. Flat: each face corner has its own normal,
// the face's, as exporters write flat-shaded meshes.
void writeGrid(const std::string& path, int side, bool flat)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(f, "xof 0303txt 0032\n\nFrame Root {\n FrameTransformMatrix {\n  1.000000,0.000000,0.000000,0.000000,"
                    "0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,"
                    "1.000000;;\n }\n Mesh Grid {\n  %d;\n",
                 side * side);
    const int quads = (side - 1) * (side - 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Vec p = gridPoint(x, y);
            std::fprintf(f, "  %.6f;%.6f;%.6f;%s\n", p.x, p.y, p.z, (x == side - 1 && y == side - 1) ? ";" : ",");
        }
    std::fprintf(f, "  %d;\n", quads);
    // Position indices, or with `corners` one index per face corner.
    auto faces = [&](bool corners) {
        int n = 0;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int i = y * side + x, c = 4 * n;
                const bool last = ++n == quads;
                if (corners)
                    std::fprintf(f, "   4;%d,%d,%d,%d;%s\n", c, c + 1, c + 2, c + 3, last ? ";" : ",");
                else
                    std::fprintf(f, "  4;%d,%d,%d,%d;%s\n", i, i + 1, i + side + 1, i + side, last ? ";" : ",");
            }
    };
    faces(false);
    if (flat) {
        std::fprintf(f, "  MeshNormals {\n   %d;\n", 4 * quads);
        int n = 0;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const Vec a = gridPoint(x, y), b = gridPoint(x + 1, y), c = gridPoint(x, y + 1);
                const Vec u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
                Vec nv{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
                const double len = std::sqrt(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z);
                const bool last = ++n == quads;
                for (int k = 0; k < 4; ++k)
                    std::fprintf(f, "   %.6f;%.6f;%.6f;%s\n", nv.x / len, nv.y / len, nv.z / len,
                                 last && k == 3 ? ";" : ",");
            }
        std::fprintf(f, "   %d;\n", quads);
        faces(true);
    } else {
        std::fprintf(f, "  MeshNormals {\n   %d;\n", side * side);
        for (int i = 0; i < side * side; ++i)
            std::fprintf(f, "   %.6f;%.6f;%.6f;%s\n", 0.0, 0.6, 0.8, i + 1 == side * side ? ";" : ",");
        std::fprintf(f, "   %d;\n", quads);
        faces(false);
    }
    std::fprintf(f, "  }\n  MeshTextureCoords {\n   %d;\n", side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(f, "   %.6f;%.6f;%s\n", x / double(side), y / double(side),
                         (x == side - 1 && y == side - 1) ? ";" : ",");
    std::fprintf(f, "  }\n  MeshMaterialList {\n   2;\n   %d;\n", quads);
    for (int q = 0; q < quads; ++q)
        std::fprintf(f, "   %d%s\n", q % 2, q + 1 == quads ? ";" : ",");
    std::fprintf(f, "   Material {\n    0.8;0.8;0.8;1.0;;\n    10.0;\n    1.0;1.0;1.0;;\n    0.0;0.0;0.0;;\n"
                    "    TextureFilename {\n     \"grid.png\";\n    }\n   }\n"
                    "   Material {\n    0.2;0.2;0.8;1.0;;\n    10.0;\n    1.0;1.0;1.0;;\n    0.0;0.0;0.0;;\n   }\n"
                    "  }\n }\n}\n");
    std::fclose(f);
}

// A side x side wavy grid, two triangles a quad, each triangle with a normal
// of its own that all three corners name: every position is split once for
// each triangle around it whose normal differs.
void writeFacetedGrid(const std::string& path, int side)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(f, "xof 0303txt 0032\n\nMesh Faceted {\n %d;\n", side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Vec p = wavyPoint(x, y);
            std::fprintf(f, " %.6f;%.6f;%.6f;%s\n", p.x, p.y, p.z, (x == side - 1 && y == side - 1) ? ";" : ",");
        }
    const int triangles = 2 * (side - 1) * (side - 1);
    // Corners of triangle t, as position indices.
    auto corners = [&](int t, int c[3]) {
        const int q = t / 2, i = (q / (side - 1)) * side + q % (side - 1);
        c[0] = i;
        c[1] = t % 2 ? i + side + 1 : i + 1;
        c[2] = t % 2 ? i + side : i + side + 1;
    };
    std::fprintf(f, " %d;\n", triangles);
    for (int t = 0; t < triangles; ++t) {
        int c[3];
        corners(t, c);
        std::fprintf(f, " 3;%d,%d,%d;%s\n", c[0], c[1], c[2], t + 1 == triangles ? ";" : ",");
    }
    std::fprintf(f, " MeshNormals {\n  %d;\n", triangles);
    for (int t = 0; t < triangles; ++t) {
        int c[3];
        corners(t, c);
        const Vec a = wavyPoint(c[0] % side, c[0] / side), b = wavyPoint(c[1] % side, c[1] / side),
                  d = wavyPoint(c[2] % side, c[2] / side);
        const Vec u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
        const Vec nv{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double len = std::sqrt(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z);
        std::fprintf(f, "  %.6f;%.6f;%.6f;%s\n", nv.x / len, nv.y / len, nv.z / len, t + 1 == triangles ? ";" : ",");
    }
    std::fprintf(f, "  %d;\n", triangles);
    for (int t = 0; t < triangles; ++t)
        std::fprintf(f, "  3;%d,%d,%d;%s\n", t, t, t, t + 1 == triangles ? ";" : ",");
    std::fprintf(f, " }\n MeshTextureCoords {\n  %d;\n", side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(f, "  %.6f;%.6f;%s\n", x / double(side), y / double(side),
                         (x == side - 1 && y == side - 1) ? ";" : ",");
    std::fprintf(f, " }\n}\n");
    std::fclose(f);
}

double seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side {
    const char* name;
    std::function<void()> run;
    std::vector<double> times;
};

// One untimed run of each side, then `rounds` rounds with the order turning.
void measure(std::vector<Side>& sides, int rounds)
{
    for (Side& s : sides)
        s.run();
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < sides.size(); ++i) {
            Side& s = sides[(i + size_t(r)) % sides.size()];
            s.times.push_back(seconds(s.run));
        }
}

bool g_failed = false;

void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_mesh: %s\n", what.c_str());
    g_failed = true;
}

void inProcess(const std::string& path, const char* shape)
{
    const size_t bytes = std::filesystem::file_size(path);
    {
        xfile::Scene scene;
        std::string message;
        if (!xfile::parseFile(path.c_str(), scene, message))
            return fail(message);
        std::printf("\n%s grid: %.1f MB, %zu vertices after splitting, %zu triangles\n", shape, bytes / 1e6,
                    scene.positions.size(), scene.triangleCount());
    }
    fake::Device device;
    std::vector<Side> sides = {
        {"read bytes", [&] {
             // Not zeroed first, as a vector's would be: the bytes are all read over.
             std::unique_ptr<char[]> data(new char[bytes]);
             FILE* f = std::fopen(path.c_str(), "rb");
             if (!f || std::fread(data.get(), 1, bytes, f) != bytes)
                 fail("cannot read " + path);
             if (f)
                 std::fclose(f);
         }, {}},
        {"our reader", [&] {
             xfile::Scene scene;
             std::string message;
             if (!xfile::parseFile(path.c_str(), scene, message))
                 fail(message);
         }, {}},
        {"our D3DXLoadMeshFromX", [&] {
             ID3DXMesh* mesh = nullptr;
             ID3DXBuffer* materials = nullptr;
             DWORD count = 0;
             if (FAILED(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, &count,
                                          &mesh)))
                 fail("D3DXLoadMeshFromX failed on " + path);
             if (materials)
                 materials->Release();
             if (mesh)
                 mesh->Release();
         }, {}},
        {"libassimp", [&] {
             Assimp::Importer importer;
             const aiScene* scene = importer.ReadFile(path, 0);
             if (!scene || scene->mNumMeshes == 0)
                 fail(importer.GetErrorString());
         }, {}},
    };
    measure(sides, kRounds);
    for (const Side& s : sides)
        std::printf("  %-22s %8.1f ms  %6.0f MB/s\n", s.name, median(s.times) * 1e3, bytes / 1e6 / median(s.times));
    const double assimp = median(sides[3].times);
    std::printf("  %s: libassimp time / our reader's = %.2f, / our D3DXLoadMeshFromX's = %.2f (goal >= 4)\n", shape,
                assimp / median(sides[1].times), assimp / median(sides[2].times));
}

// Runs a program to its end with its output thrown away; false unless it exits 0.
bool runProcess(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void wholeProcesses(const std::string& dir)
{
    std::printf("\nwhole processes: xinspect FILE against `%s info FILE -r`\n", KORVANE_ASSIMP_TOOL);
    // Smooth: one normal a vertex; faceted: one normal a triangle, named by
    // its three corners, so that most positions split several times.
    struct Shape {
        const char* name;
        double bytesPerVertex;  // of text, about
        std::function<void(const std::string&, int)> write;
    };
    const Shape shapes[] = {
        {"smooth", 150.0, [](const std::string& path, int side) { writeGrid(path, side, false); }},
        {"faceted", 209.0, [](const std::string& path, int side) { writeFacetedGrid(path, side); }},
    };
    for (const Shape& shape : shapes)
        for (int megabytes : {1, 5, 20}) {
            const int side = int(std::sqrt(megabytes * 1e6 / shape.bytesPerVertex));
            const std::string path = dir + "/" + shape.name + std::to_string(megabytes) + ".x";
            shape.write(path, side);
            std::vector<Side> sides = {
                {"xinspect", [&] {
                     if (!runProcess({KORVANE_XINSPECT, path}))
                         fail("xinspect failed on " + path);
                 }, {}},
                {"assimp info -r", [&] {
                     if (!runProcess({KORVANE_ASSIMP_TOOL, "info", path, "-r"}))
                         fail("assimp info failed on " + path);
                 }, {}},
            };
            measure(sides, kProcessRounds);
            const double ours = median(sides[0].times), theirs = median(sides[1].times);
            std::printf("  %-7s %4.1f MB: xinspect %7.1f ms, assimp info -r %7.1f ms, ratio %.2f (goal >= 4)\n",
                        shape.name, std::filesystem::file_size(path) / 1e6, ours * 1e3, theirs * 1e3, theirs / ours);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool processesOnly = argc > 1 && std::string(argv[1]) == "processes";
    char dir[] = "/tmp/korvane-bench-mesh-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string smooth = std::string(dir) + "/smooth.x", flat = std::string(dir) + "/flat.x";
    std::printf("text .x loading, medians of interleaved rounds after one warm-up run\n");
    if (!processesOnly) {
        writeGrid(smooth, kSide, false);
        writeGrid(flat, kFlatSide, true);
        inProcess(smooth, "smooth");
        inProcess(flat, "flat");
    }
    wholeProcesses(dir);
    std::filesystem::remove_all(dir);
    return g_failed ? 1 : 0;
}
