// One libFuzzer entry for the .x reader; the build picks the encoding. The
// input is a whole .x file whose header is forced to that encoding, so the
// seeds are ordinary files: corpus/text, corpus/binary, corpus/compressed.
#include "xfile_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
    if (!xfile::parse(file.data(), file.size(), "fuzz.x", scene, message))
        return 0;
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
