// Loads one generated text .x file (a 1000 x 1000 vertex grid with normals,
// texture coordinates and a material list) three ways in one run: reading
// its bytes only, our reader (alone, and as D3DXLoadMeshFromX filling a
// memory-only device's buffers), and libassimp with no post-processing.
// Prints MB/s for each and the ratio of libassimp's time to ours.
#include "fake_device.h"
#include "xfile_reader.h"

#include <d3dx8.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 1000;  // kSide * kSide vertices

std::string g_path;
size_t g_bytes = 0;
double g_readSeconds = 0, g_oursSeconds = 0, g_loadSeconds = 0, g_assimpSeconds = 0;

void writeGrid(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(f, "xof 0303txt 0032\n\nFrame Root {\n FrameTransformMatrix {\n  1.000000,0.000000,0.000000,0.000000,"
                    "0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,"
                    "1.000000;;\n }\n Mesh Grid {\n  %d;\n",
                 kSide * kSide);
    const int quads = (kSide - 1) * (kSide - 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            std::fprintf(f, "  %.6f;%.6f;%.6f;%s\n", x * 0.01, y * 0.01, 0.05 * ((x * 7 + y * 3) % 11),
                         (x == kSide - 1 && y == kSide - 1) ? ";" : ",");
    std::fprintf(f, "  %d;\n", quads);
    auto faces = [&] {
        int n = 0;
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x) {
                int i = y * kSide + x;
                std::fprintf(f, "  4;%d,%d,%d,%d;%s\n", i, i + 1, i + kSide + 1, i + kSide, ++n == quads ? ";" : ",");
            }
    };
    faces();
    std::fprintf(f, "  MeshNormals {\n   %d;\n", kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i)
        std::fprintf(f, "   %.6f;%.6f;%.6f;%s\n", 0.0, 0.6, 0.8, i + 1 == kSide * kSide ? ";" : ",");
    std::fprintf(f, "   %d;\n", quads);
    faces();
    std::fprintf(f, "  }\n  MeshTextureCoords {\n   %d;\n", kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            std::fprintf(f, "   %.6f;%.6f;%s\n", x / double(kSide), y / double(kSide),
                         (x == kSide - 1 && y == kSide - 1) ? ";" : ",");
    std::fprintf(f, "  }\n  MeshMaterialList {\n   2;\n   %d;\n", quads);
    for (int q = 0; q < quads; ++q)
        std::fprintf(f, "   %d%s\n", q % 2, q + 1 == quads ? ";" : ",");
    std::fprintf(f, "   Material {\n    0.8;0.8;0.8;1.0;;\n    10.0;\n    1.0;1.0;1.0;;\n    0.0;0.0;0.0;;\n"
                    "    TextureFilename {\n     \"grid.png\";\n    }\n   }\n"
                    "   Material {\n    0.2;0.2;0.8;1.0;;\n    10.0;\n    1.0;1.0;1.0;;\n    0.0;0.0;0.0;;\n   }\n"
                    "  }\n }\n}\n");
    std::fclose(f);
}

template <class F>
void timed(benchmark::State& state, double& seconds, F&& load)
{
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        load();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    seconds = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_bytes));
}

void readBytes(benchmark::State& state)
{
    timed(state, g_readSeconds, [] {
        FILE* f = std::fopen(g_path.c_str(), "rb");
        std::vector<char> data(g_bytes);
        size_t n = std::fread(data.data(), 1, data.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(data.data());
    });
}

void ourReader(benchmark::State& state)
{
    timed(state, g_oursSeconds, [&] {
        xfile::Scene scene;
        std::string message;
        if (!xfile::parseFile(g_path.c_str(), scene, message))
            state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(scene.indices.data());
    });
}

void ourLoader(benchmark::State& state)
{
    fake::Device device;
    timed(state, g_loadSeconds, [&] {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        if (FAILED(D3DXLoadMeshFromX(g_path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, &count, &mesh)))
            state.SkipWithError("D3DXLoadMeshFromX failed");
        if (materials)
            materials->Release();
        if (mesh)
            mesh->Release();
    });
}

void assimpReader(benchmark::State& state)
{
    timed(state, g_assimpSeconds, [&] {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(g_path, 0);
        if (!scene || scene->mNumMeshes == 0)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    });
    if (g_oursSeconds > 0)
        state.counters["x_slower_than_ours"] = g_assimpSeconds / g_oursSeconds;
}

}  // namespace

int main(int argc, char** argv)
{
    char dir[] = "/tmp/korvane-bench-mesh-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_path = std::string(dir) + "/grid.x";
    writeGrid(g_path);
    g_bytes = std::filesystem::file_size(g_path);

    {
        xfile::Scene scene;
        std::string message;
        if (!xfile::parseFile(g_path.c_str(), scene, message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
        std::printf("file %.1f MB: %zu vertices, %zu triangles\n", g_bytes / 1e6, scene.positions.size(),
                    scene.triangleCount());
    }

    benchmark::RegisterBenchmark("read_bytes", readBytes)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("ours_parse", ourReader)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("ours_d3dx_load", ourLoader)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("libassimp", assimpReader)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double mb = g_bytes / 1e6;
    std::printf("\nthroughput: read bytes %.0f MB/s, our reader %.0f MB/s, our D3DXLoadMeshFromX %.0f MB/s, "
                "libassimp %.0f MB/s\n",
                mb / g_readSeconds, mb / g_oursSeconds, mb / g_loadSeconds, mb / g_assimpSeconds);
    std::printf("libassimp time / our reader's = %.2f, / our D3DXLoadMeshFromX's = %.2f (goal >= 4); "
                "our reader %.0f MB/s (goal >= 200)\n",
                g_assimpSeconds / g_oursSeconds, g_assimpSeconds / g_loadSeconds, mb / g_oursSeconds);
    std::filesystem::remove_all(dir);
    return 0;
}
