// The GL side of textures and buffers: names made when a draw first needs
// them, levels handed to GL when first sampled and again once rewritten,
// sampling set only when it changes, and the objects freed with their owner.
#include "gl_backend.h"

#include "gl_convert.h"

#include <new>

#include <cstdint>
#include <cstring>

namespace d3d8gl {

namespace {

bool usesMipLevels(GLint minFilterValue) { return minFilterValue != GL_NEAREST && minFilterValue != GL_LINEAR; }

// Whether a level as GL stores it samples as alpha 1 at every texel: a
// format without alpha always, 32-bit texels when every alpha byte is 0xFF.
bool samplesOpaque(const PixelFormat& pixel, const BYTE* bits, size_t texels)
{
    switch (pixel.internalFormat) {
    case GL_RGB8:
    case GL_RGB5:
    case GL_LUMINANCE8: return true;
    case GL_RGBA8: break;
    default: return false;
    }
    // Two texels a word: alpha is the high byte of each.
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000ull;
    size_t i = 0;
    for (; i + 2 <= texels; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, bits + i * 4, sizeof pair);
        if ((pair & kAlphas) != kAlphas)
            return false;
    }
    return i == texels || bits[i * 4 + 3] == 0xFF;
}

}  // namespace

void GlBackend::bindTexture(DWORD unit, Texture& texture, const DWORD* ts)
{
    TextureObject& gl = textureObject(texture);
    if (gl.name == 0) {
        glGenTextures(1, &gl.name);
        glBindTexture(GL_TEXTURE_2D, gl.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture.levelCount() - 1));
        m_boundTextures[unit] = gl.name;
    } else if (m_boundTextures[unit] != gl.name) {
        glBindTexture(GL_TEXTURE_2D, gl.name);
        m_boundTextures[unit] = gl.name;
    }

    const auto minValue = static_cast<GLint>(minFilter(ts[D3DTSS_MINFILTER], ts[D3DTSS_MIPFILTER]));
    const auto magValue = static_cast<GLint>(magFilter(ts[D3DTSS_MAGFILTER]));
    const auto wrapS = static_cast<GLint>(textureAddress(ts[D3DTSS_ADDRESSU]));
    const auto wrapT = static_cast<GLint>(textureAddress(ts[D3DTSS_ADDRESSV]));
    const D3DCOLOR border = ts[D3DTSS_BORDERCOLOR];

    // GL gets the levels this sampling reads, and any it had that were rewritten.
    const UINT levels = texture.levelCount();
    const UINT sampled = usesMipLevels(minValue) ? levels : 1;
    const bool moreSampled = sampled > gl.sampledLevels;
    if (moreSampled)
        gl.sampledLevels = sampled;
    if (gl.version != texture.version() || moreSampled) {
        // Levels never sampled wait: the day they are, moreSampled says so.
        for (UINT i = 0; i < gl.sampledLevels; ++i)
            if (gl.levelVersions[i] != texture.level(i).version())
                uploadLevel(texture, i);
        gl.version = texture.version();
    }

    if (gl.minFilter != minValue) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minValue);
        gl.minFilter = minValue;
    }
    if (gl.magFilter != magValue) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magValue);
        gl.magFilter = magValue;
    }
    if (gl.wrapS != wrapS) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
        gl.wrapS = wrapS;
    }
    if (gl.wrapT != wrapT) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
        gl.wrapT = wrapT;
    }
    if (gl.border != border) {
        GLfloat colour[4];
        colourToFloats(border, colour);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
        gl.border = border;
    }
}

// The texture is bound on the active unit.
void GlBackend::uploadLevel(Texture& texture, UINT index)
{
    PixelFormat pixel{};
    if (!pixelFormat(texture.format(), pixel))
        return;
    Surface& level = texture.level(index);
    const auto width = static_cast<GLsizei>(level.width()), height = static_cast<GLsizei>(level.height());
    const unsigned bit = 1u << index;
    TextureObject& gl = textureObject(texture);
    if (gl.levelsInGl & bit) {
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), 0, 0, width, height, pixel.format, pixel.type,
                        level.bits());
    } else {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(index), pixel.internalFormat, width, height, 0, pixel.format,
                     pixel.type, level.bits());
        gl.levelsInGl |= bit;
    }
    gl.levelVersions[index] = level.version();
    if (index == 0)
        gl.opaque = samplesOpaque(pixel, level.bits(), static_cast<size_t>(level.width()) * level.height());
}

namespace {

// A handle from the free list, or a new one at the end; 0 with no room.
template <typename Object>
BackendHandle newHandle(std::vector<Object>& objects, std::vector<BackendHandle>& free)
{
    try {
        if (!free.empty()) {
            const BackendHandle handle = free.back();
            free.pop_back();
            objects[handle - 1] = Object{};
            return handle;
        }
        free.reserve(objects.size() + 1);  // so releasing it later cannot fail
        objects.emplace_back();
        return static_cast<BackendHandle>(objects.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

BackendHandle GlBackend::newTexture() { return newHandle(m_textureObjects, m_freeTextures); }

BackendHandle GlBackend::newBuffer() { return newHandle(m_bufferObjects, m_freeBuffers); }

void GlBackend::releaseTexture(BackendHandle handle)
{
    if (handle == 0)
        return;
    GLuint& name = m_textureObjects[handle - 1].name;
    if (name != 0) {
        // GL may hand the name out again: it must not look bound.
        for (GLuint& bound : m_boundTextures)
            if (bound == name)
                bound = 0;
        if (windowLive())
            glDeleteTextures(1, &name);
        name = 0;
    }
    m_freeTextures.push_back(handle);
}

void GlBackend::releaseBuffer(BackendHandle handle)
{
    if (handle == 0)
        return;
    GLuint& name = m_bufferObjects[handle - 1].name;
    if (name != 0) {
        if (m_arrayBuffer == name)
            m_arrayBuffer = 0;
        if (m_elementBuffer == name)
            m_elementBuffer = 0;
        // An array set from it must be set again, whatever GL names next.
        const auto forgetArray = [&](ArrayPointer& array) {
            if (array.buffer == name)
                array.stride = -1;
        };
        forgetArray(m_positions);
        forgetArray(m_colours);
        forgetArray(m_speculars);
        for (ArrayPointer& array : m_texCoords)
            forgetArray(array);
        if (windowLive())
            glDeleteBuffers(1, &name);
        name = 0;
    }
    m_freeBuffers.push_back(handle);
}

}  // namespace d3d8gl
