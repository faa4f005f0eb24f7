// One libFuzzer entry for the .x reader; the build picks the encoding. The
// input is a whole .x file whose header is forced to that encoding, so the
// seeds are ordinary files: corpus/text, corpus/binary, corpus/compressed.
// Text is read once more from a file through a window of a size the input
// picks, which must give the same result as in memory.
#include "xfile_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(FUZZ_FORM_text)
// One scratch file per fuzzing process, removed when it exits.
const std::string& scratchPath()
{
    // Kept to the very end, so the exit handler that removes the file can name it.
    static const std::string& path = *[] {
        const char* dir = std::getenv("TMPDIR");
        auto* p = new std::string(std::string(dir && *dir ? dir : "/tmp") + "/korvane-fuzz-text-" +
                                  std::to_string(getpid()) + ".x");
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return p;
    }();
    return path;
}

template <class V>
bool sameBytes(const V& a, const V& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

bool sameScene(const xfile::Scene& a, const xfile::Scene& b)
{
    bool same = sameBytes(a.positions, b.positions) && sameBytes(a.normals, b.normals) &&
                sameBytes(a.texCoords, b.texCoords) && a.colors == b.colors && a.indices == b.indices &&
                a.attributes == b.attributes && a.materials.size() == b.materials.size();
    for (size_t i = 0; same && i < a.materials.size(); ++i)
        same = std::memcmp(&a.materials[i].material, &b.materials[i].material, sizeof(D3DMATERIAL8)) == 0 &&
               a.materials[i].hasTexture == b.materials[i].hasTexture &&
               a.materials[i].texture == b.materials[i].texture;
    return same;
}

// The file read through a window of 1 to 256 bytes reads as in memory.
void checkWindowed(const std::string& file, bool ok, const xfile::Scene& scene, const std::string& message)
{
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    std::fclose(f);
    if (!written)
        return;
    const size_t window = 1 + uint8_t(file.back());
    xfile::Scene windowed;
    std::string windowedMessage;
    const bool windowedOk = xfile::parseFile(scratchPath().c_str(), windowed, windowedMessage, nullptr, window);
    if (windowedOk != ok || (ok ? !sameScene(windowed, scene) : windowedMessage != message))
        __builtin_trap();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    if (file.size() < 16)
        file.resize(16, ' ');
    const bool doubles = file.compare(12, 4, "0064") == 0;
#if defined(FUZZ_FORM_text)
    file.replace(0, 12, "xof 0303txt ");
#elif defined(FUZZ_FORM_binary)
    file.replace(0, 12, "xof 0303bin ");
#else
    const bool text = file.compare(8, 4, "tzip") == 0 || file.compare(8, 4, "txt ") == 0;
    file.replace(0, 12, text ? "xof 0303tzip" : "xof 0303bzip");
#endif
    file.replace(12, 4, doubles ? "0064" : "0032");
    xfile::Scene scene;
    std::string message;
#if defined(FUZZ_FORM_text)
    const bool parsed = xfile::parse(file.data(), file.size(), scratchPath().c_str(), scene, message);
    checkWindowed(file, parsed, scene, message);
    if (!parsed)
        return 0;
#else
    if (!xfile::parse(file.data(), file.size(), "fuzz.x", scene, message))
        return 0;
#endif
    // What the mesh object relies on when it fills its buffers.
    const size_t vertices = scene.positions.size();
    bool ok = scene.indices.size() == 3 * scene.attributes.size() && !scene.attributes.empty() &&
              (scene.normals.empty() || scene.normals.size() == vertices) &&
              (scene.texCoords.empty() || scene.texCoords.size() == vertices) &&
              (scene.colors.empty() || scene.colors.size() == vertices);
    for (uint32_t i : scene.indices)
        ok = ok && i < vertices;
    for (size_t t = 0; t < scene.attributes.size(); ++t)
        ok = ok && scene.attributes[t] < scene.materials.size() && (t == 0 || scene.attributes[t - 1] <= scene.attributes[t]);
    if (!ok)
        __builtin_trap();
    return 0;
}
