// The whole model load on a memory-only fake device, as the game makes it:
// read, build the mesh, normals, vertex-cache order, bounding sphere. Any
// .x file is an input (the header is kept); run with a per-input time
// limit, so a small input that loads slowly is a finding too.
#include "FakeDevice.h"

#include <d3dx8.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Load failures are reported on the debug output; nobody reads it here.
void WINAPI OutputDebugStringA(LPCSTR) {}

namespace {

// One scratch file per fuzzing process (the loader reads from a path),
// removed when it exits.
const std::string& scratchPath()
{
    // Kept to the very end, so the exit handler that removes the file can name it.
    static const std::string& path = *[] {
        const char* dir = std::getenv("TMPDIR");
        auto* p = new std::string(std::string(dir && *dir ? dir : "/tmp") + "/korvane-fuzz-load-" +
                                  std::to_string(getpid()) + ".x");
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return p;
    }();
    return path;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;

    fake::Device device;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(D3DXLoadMeshFromX(scratchPath().c_str(), D3DXMESH_SYSTEMMEM, &device, &adjacency, &materials,
                                    &count, &mesh))) {
        const DWORD faces = mesh->GetNumFaces();
        check(count > 0 && materials && adjacency && adjacency->GetBufferSize() == faces * 3 * sizeof(DWORD));
        D3DXComputeNormals(mesh, nullptr);
        std::vector<DWORD> faceRemap(faces), adjacencyOut(size_t(faces) * 3);
        ID3DXBuffer* vertexRemap = nullptr;
        check(SUCCEEDED(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, adjacencyOut.data(),
                                              faceRemap.data(), &vertexRemap)));
        // Optimising keeps every face.
        check(mesh->GetNumFaces() == faces);
        std::vector<bool> seen(faces);
        for (DWORD old : faceRemap) {
            check(old < faces && !seen[old]);
            seen[old] = true;
        }
        BYTE* vertices = nullptr;
        if (SUCCEEDED(mesh->LockVertexBuffer(0, &vertices))) {
            D3DXVECTOR3 centre;
            float radius = 0;
            D3DXComputeBoundingSphere(vertices, mesh->GetNumVertices(), mesh->GetFVF(), &centre, &radius);
            mesh->UnlockVertexBuffer();
        }
        for (DWORD i = 0; i < count; ++i)
            mesh->DrawSubset(i);
        if (vertexRemap)
            vertexRemap->Release();
    }
    for (IUnknown* object : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(materials),
                             static_cast<IUnknown*>(adjacency)})
        if (object)
            object->Release();
    // Everything the load made is gone, and its holds on the device.
    check(device.live == 0);
    return 0;
}
