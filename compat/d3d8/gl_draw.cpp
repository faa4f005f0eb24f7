// A draw in GL: the marked state applied, the vertex arrays pointed at the
// buffers' GL copies (or at memory for user-pointer draws and the CPU's lit
// colours and screen positions), then one GL draw call.
#include "gl_backend.h"

#include "gl_convert.h"

namespace d3d8gl {

namespace {

// While a buffer is bound, GL takes the pointer argument as a byte offset into it, so offset 12 is
// passed as the address 12.
const void* offsetPointer(size_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

// The order matters: the stages settle which units are on before the opaque check and the texture
// coordinates read m_unitsEnabled, and the matrices are in place before lighting, which borrows
// the modelview matrix for a moment.
HRESULT GlBackend::draw(const DeviceState& state, Texture* const* textures, const DrawCall& call)
{
    if (!makeCurrent())
        return D3DERR_DEVICELOST;
    // Comes before the matrices, since a changed viewport resets m_matrixMode and so makes
    // applyMatrices load them again.
    applyState(state);
    applyMatrices(state, call.layout->pretransformed);
    if (m_applied.pending(state, kDirtyStages)) {
        applyStages(state, textures);
        m_applied.see(state, kDirtyStages);
    } else {
        // A texture rewritten since it was bound must be current in GL now.
        for (DWORD u = 0; u < m_units; ++u)
            if ((m_unitsEnabled & (1u << u)) && textures[u] &&
                textureObject(*textures[u]).version != textures[u]->version()) {
                // GL binds to the active unit, so the unit is chosen first.
                setActiveUnit(u);
                bindTexture(u, *textures[u], state.stageStates[u]);
            }
    }

    // Only after the textures are bound: it reads each texture object's opaque flag, which
    // describes level 0 as GL holds it.
    applyOpaqueSource(state, textures, call);

    // Set when GL itself lights the vertices. Otherwise their colours are final, from the vertices
    // or from call.colours.
    if (call.lighting) {
        applyFixedLighting(state, *call.lighting);
    } else {
        enable(GL_LIGHTING, false);
        // Left on, it would go on writing the current colour into GL's diffuse material.
        enable(GL_COLOR_MATERIAL, false);
    }
    setPositions(call);
    setNormals(call);
    setColours(call, state.renderStates[D3DRS_SPECULARENABLE] != 0);
    setTexCoords(state, call);

    const GLenum mode = primitiveMode(call.primitive);
    // An index count of 0 means a draw without indices.
    if (call.indexCount > 0) {
        GLuint name = 0;
        const void* indices = indexPointer(call, name);
        // For indices in memory the name is 0, and that unbinding is needed: with a buffer still
        // bound GL would read the address as an offset.
        setElementBuffer(name);
        // The range is inclusive, so first 100 and count 24 give 100 to 123. The indices must stay
        // inside it, and count must be at least 1.
        glDrawRangeElements(mode, call.first, call.first + call.count - 1, static_cast<GLsizei>(call.indexCount),
                            call.wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    } else {
        glDrawArrays(mode, static_cast<GLint>(call.first), static_cast<GLsizei>(call.count));
    }
    return D3D_OK;
}

// Points one vertex array at its data, skipping what the shadow says GL already has. For texture
// coordinates the caller must choose the client unit first, as both the enabling and the pointer
// belong to it.
void GlBackend::setArray(ArrayPointer& shadow, GLenum array, GLuint buffer, const void* pointer, GLint size,
                         GLenum type, GLsizei stride)
{
    if (!shadow.enabled) {
        glEnableClientState(array);
        shadow.enabled = true;
    }
    // An equal address is enough even if the data behind it changed: GL reads client memory at the
    // draw, and a buffer refilled under the same name keeps its pointers.
    if (shadow.buffer == buffer && shadow.pointer == pointer && shadow.size == size && shadow.type == type &&
        shadow.stride == stride)
        return;
    // GL records the bound array buffer in the pointer call, so the binding must come first; 0
    // means the pointer is a memory address.
    setArrayBuffer(buffer);
    switch (array) {
    case GL_VERTEX_ARRAY: glVertexPointer(size, type, stride, pointer); break;
    case GL_COLOR_ARRAY: glColorPointer(size, type, stride, pointer); break;
    case GL_SECONDARY_COLOR_ARRAY: glSecondaryColorPointer(size, type, stride, pointer); break;
    // Takes no size, as a normal has three components.
    case GL_NORMAL_ARRAY: glNormalPointer(type, stride, pointer); break;
    default: glTexCoordPointer(size, type, stride, pointer); break;
    }
    shadow = {buffer, pointer, size, type, stride, true};
}

// Only the switch changes. GL and the shadow both keep the pointer, so setArray can turn the array
// on again without sending it anew.
void GlBackend::disableArray(ArrayPointer& shadow, GLenum array)
{
    if (!shadow.enabled)
        return;
    glDisableClientState(array);
    shadow.enabled = false;
}

// A buffer's GL copy, made or brought up to date; bound to `target`
// when it had to be.
void GlBackend::uploadBuffer(GLenum target, BufferObject& object, const BufferBytes& bytes)
{
    if (object.name == 0)
        glGenBuffers(1, &object.name);
    // Versions are compared for equality only; a match means GL's copy is current and nothing is
    // bound.
    if (object.version == bytes.version())
        return;
    // Bound through the setters, so that the remembered bindings stay true.
    if (target == GL_ARRAY_BUFFER)
        setArrayBuffer(object.name);
    else
        setElementBuffer(object.name);
    // Replaces the whole store, so draws already given to GL still read the old contents.
    glBufferData(target, bytes.size(), bytes.data(), GL_STATIC_DRAW);
    object.version = bytes.version();
}

// Called once for each vertex part, so often several times in a draw; after the first call the
// versions match and only the offset is worked out. A bufferOffset of 256 and a part at 12 give
// 268.
const void* GlBackend::bufferPointer(VertexBuffer* buffer, size_t offset, GLuint& name)
{
    BufferObject& object = bufferObject(buffer->handle());
    uploadBuffer(GL_ARRAY_BUFFER, object, buffer->bytes());
    name = object.name;
    return offsetPointer(offset);
}

// Without an index buffer the indices are in the caller's memory: the name is 0 and the pointer a
// real address.
const void* GlBackend::indexPointer(const DrawCall& call, GLuint& name)
{
    IndexBuffer* buffer = call.indexBuffer;
    if (!buffer) {
        name = 0;
        return call.indices;
    }
    BufferObject& object = bufferObject(buffer->handle());
    uploadBuffer(GL_ELEMENT_ARRAY_BUFFER, object, buffer->bytes());
    name = object.name;
    return offsetPointer(call.indexOffset);
}

void GlBackend::setPositions(const DrawCall& call)
{
    if (call.layout->pretransformed) {
        // Four floats a vertex, tightly packed. GL steps through these with the same vertex
        // numbers as the other arrays, so call.screen must be valid from call.first on; the same
        // holds for call.colours and call.speculars.
        setArray(m_positions, GL_VERTEX_ARRAY, 0, call.screen, 4, GL_FLOAT, 0);
        return;
    }
    const auto stride = static_cast<GLsizei>(call.stride);
    if (call.buffer) {
        GLuint name = 0;
        // No part offset is added: the position is at the start of the vertex.
        const void* pointer = bufferPointer(call.buffer, call.bufferOffset, name);
        setArray(m_positions, GL_VERTEX_ARRAY, name, pointer, 3, GL_FLOAT, stride);
    } else {
        setArray(m_positions, GL_VERTEX_ARRAY, 0, call.vertices, 3, GL_FLOAT, stride);
    }
}

// Only GL's lighting reads normals, so other draws switch the array off. A draw with lighting
// needs a layout that has a normal, as its offset is used as it is.
void GlBackend::setNormals(const DrawCall& call)
{
    if (!call.lighting) {
        disableArray(m_normals, GL_NORMAL_ARRAY);
        return;
    }
    const auto stride = static_cast<GLsizei>(call.stride);
    const auto offset = static_cast<size_t>(call.layout->normal);
    if (call.buffer) {
        GLuint name = 0;
        const void* pointer = bufferPointer(call.buffer, call.bufferOffset + offset, name);
        setArray(m_normals, GL_NORMAL_ARRAY, name, pointer, 3, GL_FLOAT, stride);
    } else {
        setArray(m_normals, GL_NORMAL_ARRAY, 0, call.vertices + offset, 3, GL_FLOAT, stride);
    }
}

// The lights go in with an identity modelview, as their view-space places
// are what GL keeps; the draw's world-view goes back after.
void GlBackend::applyFixedLighting(const DeviceState& state, const FixedLighting& lighting)
{
    const std::vector<ViewLight>& lights = *lighting.lights;
    // GL keeps the lights in view space, so a new world matrix alone does not call for sending
    // them again.
    if (lighting.lightsVersion != m_lightsVersion) {
        // Acts on the modelview matrix, which applyMatrices leaves selected.
        glLoadIdentity();
        DWORD on = 0;
        for (size_t i = 0; i < lights.size(); ++i) {
            const ViewLight& l = lights[i];
            // The place in the list is the GL light's number, and its bit in `on` and m_glLights.
            const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
            // With w at 0 GL takes the vector as the direction towards the light, with 1 as a
            // place.
            const GLfloat position[4] = {l.directional ? l.direction[0] : l.position[0],
                                         l.directional ? l.direction[1] : l.position[1],
                                         l.directional ? l.direction[2] : l.position[2], l.directional ? 0.0f : 1.0f};
            const GLfloat diffuse[4] = {l.diffuse[0], l.diffuse[1], l.diffuse[2], 1.0f};
            const GLfloat ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1.0f};
            const GLfloat none[4] = {0, 0, 0, 0};
            glLightfv(light, GL_POSITION, position);
            glLightfv(light, GL_DIFFUSE, diffuse);
            glLightfv(light, GL_AMBIENT, ambient);
            glLightfv(light, GL_SPECULAR, none);
            // GL divides by constant + linear x d + quadratic x d x d: 1, 0.1 and 0 at distance 10
            // halve the light. The values 1, 0, 0 leave it whole.
            glLightf(light, GL_CONSTANT_ATTENUATION, l.directional ? 1.0f : l.attenuation[0]);
            glLightf(light, GL_LINEAR_ATTENUATION, l.directional ? 0.0f : l.attenuation[1]);
            glLightf(light, GL_QUADRATIC_ATTENUATION, l.directional ? 0.0f : l.attenuation[2]);
            if (!(m_glLights & (1u << i)))
                glEnable(light);
            on |= 1u << i;
        }
        // Switches off what the last set used and this one does not: going from three lights to
        // one turns off lights 1 and 2.
        for (DWORD i = 0; i < 8; ++i)
            if ((m_glLights & (1u << i)) && !(on & (1u << i)))
                glDisable(GL_LIGHT0 + i);
        m_glLights = on;
        // applyMatrices has already marked the world-view as seen, so nothing else would put it
        // back before the draw.
        glLoadMatrixf(state.worldView);
        m_lightsVersion = lighting.lightsVersion;
    }
    // The flag is needed because 0 is a valid ambient colour and m_ambient starts at 0.
    if (!m_ambientSet || m_ambient != lighting.ambient) {
        const D3DCOLOR a = lighting.ambient;
        GLfloat ambient[4];
        colourToFloats(a, ambient);
        ambient[3] = 1.0f;
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        m_ambient = a;
        m_ambientSet = true;
    }
    const D3DMATERIAL8& m = lighting.material;
    const auto same = [](const D3DCOLORVALUE& x, const D3DCOLORVALUE& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    // With colour material on, GL's diffuse follows the vertices' colours,
    // so what it holds is not known after.
    enable(GL_COLOR_MATERIAL, lighting.diffuseFromVertex);
    if (lighting.diffuseFromVertex)
        m_diffuseKnown = false;
    else if (!m_diffuseKnown || !same(m.Diffuse, m_material.Diffuse)) {
        // Passes the address of r: GL reads r, g, b and a as four floats in a row.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        m_diffuseKnown = true;
    }
    if (!m_materialSet || !same(m.Ambient, m_material.Ambient))
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    if (!m_materialSet || !same(m.Emissive, m_material.Emissive))
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    // Diffuse is copied even when the vertices supply it; m_diffuseKnown then keeps that copy from
    // being taken for GL's value.
    m_material = m;
    m_materialSet = true;
    enable(GL_NORMALIZE, lighting.normalize);
    enable(GL_LIGHTING, true);
}

// The colour comes from the first of three sources that is there: call.colours, the vertex's
// diffuse part, or plain white.
void GlBackend::setColours(const DrawCall& call, bool specularOn)
{
    const VertexLayout& layout = *call.layout;
    const auto stride = static_cast<GLsizei>(call.stride);
    // A vertex part read from the draw's buffer, or from its memory.
    const auto fromVertices = [&](ArrayPointer& shadow, GLenum array, int offset) {
        if (call.buffer) {
            GLuint name = 0;
            const void* pointer = bufferPointer(call.buffer, call.bufferOffset + static_cast<size_t>(offset), name);
            // GL_BGRA in place of a size reads the bytes as blue, green, red, alpha, the order of
            // a D3DCOLOR in memory, and scales them to 0 to 1.
            setArray(shadow, array, name, pointer, GL_BGRA, GL_UNSIGNED_BYTE, stride);
        } else {
            setArray(shadow, array, 0, call.vertices + offset, GL_BGRA, GL_UNSIGNED_BYTE, stride);
        }
    };
    if (call.colours) {
        setArray(m_colours, GL_COLOR_ARRAY, 0, call.colours, GL_BGRA, GL_UNSIGNED_BYTE, 0);
        m_currentWhite = false;  // a colour array leaves GL's current colour undefined
    } else if (layout.diffuse >= 0) {
        fromVertices(m_colours, GL_COLOR_ARRAY, layout.diffuse);
        m_currentWhite = false;
    } else {
        disableArray(m_colours, GL_COLOR_ARRAY);
        // No colour: opaque white, which GL's own lighting does not read.
        if (!call.lighting && !m_currentWhite) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            m_currentWhite = true;
        }
    }

    const bool fromLighting = call.speculars != nullptr;
    // When call.colours is set the vertex's own specular is not used; the highlight then comes
    // from call.speculars or not at all.
    const bool fromVertex = !call.colours && specularOn && layout.specular >= 0;
    if (fromLighting || fromVertex) {
        // Adds the secondary colour after texturing, so the texture does not darken it.
        enable(GL_COLOR_SUM, true);
        if (fromLighting)
            setArray(m_speculars, GL_SECONDARY_COLOR_ARRAY, 0, call.speculars, GL_BGRA, GL_UNSIGNED_BYTE, 0);
        else
            fromVertices(m_speculars, GL_SECONDARY_COLOR_ARRAY, layout.specular);
    } else {
        enable(GL_COLOR_SUM, false);
        disableArray(m_speculars, GL_SECONDARY_COLOR_ARRAY);
    }
}

void GlBackend::setTexCoords(const DeviceState& state, const DrawCall& call)
{
    const VertexLayout& layout = *call.layout;
    for (DWORD u = 0; u < m_units; ++u) {
        const bool textured = (m_unitsEnabled & (1u << u)) != 0;
        // The low 16 bits are the set's number: 0x00010001 means set 1. It need not equal the
        // unit, and two units may read the same set.
        const DWORD set = state.stageStates[u][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        const bool hasArray = textured && set < layout.texCount;
        if (hasArray) {
            setClientUnit(u);
            const auto stride = static_cast<GLsizei>(call.stride);
            const auto offset = static_cast<size_t>(layout.texOffset[set]);
            if (call.buffer) {
                GLuint name = 0;
                const void* pointer = bufferPointer(call.buffer, call.bufferOffset + offset, name);
                setArray(m_texCoords[u], GL_TEXTURE_COORD_ARRAY, name, pointer, layout.texSize[set], GL_FLOAT,
                         stride);
            } else {
                setArray(m_texCoords[u], GL_TEXTURE_COORD_ARRAY, 0, call.vertices + offset, layout.texSize[set],
                         GL_FLOAT, stride);
            }
        } else if (m_texCoords[u].enabled) {
            // Also reached for a unit whose texturing has been switched off, so its old array is
            // not read by this draw.
            setClientUnit(u);
            disableArray(m_texCoords[u], GL_TEXTURE_COORD_ARRAY);
        }
        // GL uses the unit's current coordinate when it has no array. It is sent each time because
        // drawing with an array can leave that value undefined.
        if (textured && !hasArray)
            glMultiTexCoord4f(GL_TEXTURE0 + u, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

}  // namespace d3d8gl
