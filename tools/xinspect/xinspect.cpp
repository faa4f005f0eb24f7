// xinspect: loads each .x file on its command line through the mesh reader
// and prints its counts, vertex format, materials and bounding sphere. A file
// that fails prints the loader's message; any failure makes the exit code 1.
#include <d3dx8.h>

#include "xfile_reader.h"

#include <cstdio>
#include <string>

namespace {

// Each name brings its own leading space, which inspect skips with + 1: 0x112 builds " XYZ NORMAL
// TEX1" and prints without the first space.
std::string fvfText(DWORD fvf)
{
    std::string s;
    // Position is a multi-bit field, so it is compared under its mask: XYZB1 (0x006) also contains
    // the XYZ bit 0x002 and would pass a plain bit test.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
        s += " XYZ";
    if (fvf & D3DFVF_NORMAL)
        s += " NORMAL";
    if (fvf & D3DFVF_DIFFUSE)
        s += " DIFFUSE";
    if (fvf & D3DFVF_TEX1)
        s += " TEX1";
    return s;
}

void printColour(const char* name, const D3DCOLORVALUE& c)
{
    std::printf(" %s (%g, %g, %g, %g)", name, c.r, c.g, c.b, c.a);
}

bool inspect(const char* path)
{
    xfile::Scene scene;
    std::string message;
    // Returns before the path is printed, so a failed file gets its message on stderr and no
    // partial report.
    if (!xfile::parseFile(path, scene, message)) {
        std::fprintf(stderr, "d3dx8: %s\n", message.c_str());
        return false;
    }
    std::printf("%s\n", path);
    std::printf("  vertices %zu, faces %zu\n", scene.positions.size(), scene.triangleCount());
    std::printf("  fvf 0x%03lx (%s)\n", (unsigned long)scene.fvf(), fvfText(scene.fvf()).c_str() + 1);
    std::printf("  materials %zu\n", scene.materials.size());
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const xfile::Material& m = scene.materials[i];
        std::printf("    %zu:", i);
        printColour("diffuse", m.material.Diffuse);
        printColour("ambient", m.material.Ambient);
        printColour("specular", m.material.Specular);
        printColour("emissive", m.material.Emissive);
        std::printf(" power %g", m.material.Power);
        if (m.hasTexture)
            std::printf(" texture \"%s\"\n", m.texture.c_str());
        else
            std::printf(" no texture\n");
    }
    D3DXVECTOR3 centre;
    float radius = 0;
    // The format sets the stride: D3DFVF_XYZ steps through the positions 12 bytes at a time,
    // whatever scene.fvf() says.
    D3DXComputeBoundingSphere(scene.positions.data(), DWORD(scene.positions.size()), D3DFVF_XYZ, &centre, &radius);
    std::printf("  bounding sphere centre (%g, %g, %g) radius %g\n", centre.x, centre.y, centre.z, radius);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 is kept for a call without files; 1 means a file failed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: xinspect file.x...\n");
        return 2;
    }
    bool ok = true;
    // inspect stands left of &&, so later files are still read after one has failed; swapped, the
    // first failure would skip the rest.
    for (int i = 1; i < argc; ++i)
        ok = inspect(argv[i]) && ok;
    return ok ? 0 : 1;
}
