// The draw calls: each checks that what it reads lies within its buffers,
// then the draw path runs its phases: the CPU's work on the vertices
// (lighting, or screen positions for pre-transformed ones), then the
// backend's GL draw. Scratch arrays grow to the largest draw and are reused.
#include "device.h"

#include "backend.h"

namespace d3d8gl {

namespace {

// The range of vertices the indices read, for a 16- or 32-bit list.
void indexedRange(const void* indices, bool wide, UINT count, UINT& low, UINT& high)
{
    // Both ends come back inclusive: indices 5, 9 and 7 give low 5 and high 9. The element type
    // must match the list's format, or two 16-bit indices would be read as one.
    if (wide)
        indexRange<uint32_t>(indices, count, low, high);
    else
        indexRange<uint16_t>(indices, count, low, high);
}

}  // namespace

// The shared tail of the four draw calls, run once their arguments have passed. It completes the
// call record the caller began, so the phases below rely on its vertices, stride, first and count
// lying within the data.
HRESULT Device::draw(DrawCall& call)
{
    call.layout = &m_layout;
    // Pre-transformed draws skip this without marking the change as seen, so it stays pending for
    // the next draw that needs the matrices. It must come before lightDraw, which copies worldView
    // and normals out of the state.
    if (!m_layout.pretransformed && m_seen.pending(m_state, kDirtyWorldView)) {
        m_state.deriveWorldView();
        m_seen.see(m_state, kDirtyWorldView);
    }
    // Pre-transformed vertices are never lit here, whatever D3DRS_LIGHTING says.
    if (m_layout.pretransformed)
        screenDraw(call);
    else if (m_state.renderStates[D3DRS_LIGHTING])
        lightDraw(call);
    Texture* textures[kStages];
    for (DWORD s = 0; s < kStages; ++s)
        textures[s] = m_textures[s].get();
    return m_backend->draw(m_state, textures, call);
}

// Lit colours for the vertices the draw reads, from the state as it stands.
void Device::lightDraw(DrawCall& call)
{
    if (m_seen.pending(m_state, kDirtyLights)) {
        m_viewLights = viewLights(m_state.lights, m_state.view);
        // The vector keeps its address when its contents change, so the version is what tells the
        // backend that the lights differ.
        ++m_lightsVersion;
        m_seen.see(m_state, kDirtyLights);
    }
    const DWORD* rs = m_state.renderStates;
    LightingInputs in;
    in.layout = &m_layout;
    in.material = m_state.material;
    in.globalAmbient = rs[D3DRS_AMBIENT];
    in.specular = rs[D3DRS_SPECULARENABLE] != 0;
    in.colourVertex = rs[D3DRS_COLORVERTEX] != 0;
    in.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    in.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    in.diffuseSource = rs[D3DRS_DIFFUSEMATERIALSOURCE];
    in.ambientSource = rs[D3DRS_AMBIENTMATERIALSOURCE];
    in.specularSource = rs[D3DRS_SPECULARMATERIALSOURCE];
    in.emissiveSource = rs[D3DRS_EMISSIVEMATERIALSOURCE];
    std::copy(std::begin(m_state.worldView), std::end(m_state.worldView), in.worldView);
    std::copy(std::begin(m_state.normals), std::end(m_state.normals), in.normals);

    // GL's own lighting where it gives the same colours: the CPU is spared.
    const Bound bound = call.buffer ? call.buffer->bound(call.stride)
                                    : boundOf(call.vertices, call.stride, call.first, call.count);
    // A match returns with only call.lighting set: no colours are computed and the scratch arrays
    // are left alone.
    if (fixedFunctionMatches(in, m_viewLights, bound)) {
        m_fixedLighting.lights = &m_viewLights;
        m_fixedLighting.lightsVersion = m_lightsVersion;
        m_fixedLighting.material = m_state.material;
        m_fixedLighting.ambient = rs[D3DRS_AMBIENT];
        m_fixedLighting.diffuseFromVertex = diffuseFromVertex(in);
        m_fixedLighting.normalize = in.normalizeNormals;
        call.lighting = &m_fixedLighting;
        return;
    }

    // The arrays are sized by vertex number, not by the number lit: first 100 with count 50 needs
    // 150 entries, though only 50 vertices are passed for lighting.
    const size_t needed = static_cast<size_t>(call.first) + call.count;
    if (m_colours.size() < needed)
        m_colours.resize(needed);
    if (in.specular && m_speculars.size() < needed)
        m_speculars.resize(needed);
    lightVertices(in, m_viewLights, call.vertices, call.stride, call.first, call.count, m_colours.data(),
                  in.specular ? m_speculars.data() : nullptr);
    // These point into the scratch arrays, so they are taken after any resize and hold only until
    // a later draw grows or overwrites them.
    call.colours = m_colours.data();
    // Null when specular is off, so that values left by an earlier draw are not picked up.
    call.speculars = in.specular ? m_speculars.data() : nullptr;
}

void Device::screenDraw(DrawCall& call)
{
    // The array is passed whole and may be reallocated by the call, so its address is taken
    // afterwards.
    screenPositions(call.vertices, call.stride, call.first, call.count, m_screen);
    call.screen = m_screen.data();
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    if (!m_layoutValid || !m_streams[0])
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const UINT count = primitiveVertexCount(type, primitiveCount);
    const UINT stride = m_streamStrides[0];
    if (count == 0 || stride < m_layout.stride)
        return D3DERR_INVALIDCALL;
    // The last vertex needs only the layout's bytes, not a full stride. Start 2, count 3, stride
    // 32 and layout 24 end at (2 + 3 - 1) * 32 + 24 = 152, not 160. The cast keeps the sum from
    // wrapping at 32 bits.
    const unsigned long long end =
        (static_cast<unsigned long long>(startVertex) + count - 1) * stride + m_layout.stride;
    if (end > m_streams[0]->bytes().size())
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.primitive = type;
    call.vertices = m_streams[0]->bytes().data();
    call.buffer = m_streams[0].get();
    call.stride = stride;
    call.first = startVertex;
    call.count = count;
    return draw(call);
}

// The caller's minimum index and vertex count are ignored; the range comes from the indices
// themselves.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount)
{
    if (!m_layoutValid || !m_streams[0] || !m_indices)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const UINT count = primitiveVertexCount(type, primitiveCount);
    const UINT stride = m_streamStrides[0];
    if (count == 0 || stride < m_layout.stride)
        return D3DERR_INVALIDCALL;
    const bool wide = m_indices->format() == D3DFMT_INDEX32;
    const UINT indexSize = wide ? 4 : 2;
    if ((static_cast<unsigned long long>(startIndex) + count) * indexSize > m_indices->bytes().size())
        return D3DERR_INVALIDCALL;
    const unsigned long long base = static_cast<unsigned long long>(m_baseVertexIndex) * stride;
    const UINT streamSize = m_streams[0]->bytes().size();
    // At least one vertex must fit after the base, which also keeps the unsigned subtraction below
    // from wrapping.
    if (base + m_layout.stride > streamSize)
        return D3DERR_INVALIDCALL;
    // Vertices that fit from the base on: 152 bytes, base 64, stride 32 and layout 24 give (152 -
    // 64 - 24) / 32 + 1 = 3, so index 2 is the highest allowed.
    const unsigned long long available = (streamSize - base - m_layout.stride) / stride + 1;

    // The indices themselves say which vertices are read: light just those,
    // and refuse any past the buffer.
    const size_t indexOffset = static_cast<size_t>(startIndex) * indexSize;
    const BYTE* indices = m_indices->bytes().data() + indexOffset;
    UINT low = 0, high = 0;
    indexedRange(indices, wide, count, low, high);
    if (high >= available)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.primitive = type;
    // Index 0 means the base vertex, so the pointer is moved there; bufferOffset carries the same
    // shift for the buffer.
    call.vertices = m_streams[0]->bytes().data() + base;
    call.buffer = m_streams[0].get();
    call.bufferOffset = static_cast<size_t>(base);
    call.stride = stride;
    call.first = low;
    // Everything from low to high counts, including vertices no index names: 5, 7 and 9 make five.
    call.count = high - low + 1;
    call.indices = indices;
    call.indexBuffer = m_indices.get();
    call.indexOffset = indexOffset;
    call.wideIndices = wide;
    call.indexCount = count;
    return draw(call);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride)
{
    if (!m_layoutValid || !vertexData || vertexStride < m_layout.stride)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const UINT count = primitiveVertexCount(type, primitiveCount);
    if (count == 0)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.primitive = type;
    call.vertices = static_cast<const BYTE*>(vertexData);
    call.stride = vertexStride;
    call.count = count;
    // The result is held so that stream 0 is unset even when the draw fails. Calls that returned
    // earlier, including those with no primitives, leave it bound.
    const HRESULT result = draw(call);
    // As on the platform, the user-pointer draw leaves stream 0 unset.
    m_streams[0].reset(nullptr);
    m_streamStrides[0] = 0;
    return result;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertexIndices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT vertexStride)
{
    if (!m_layoutValid || !vertexData || !indexData || vertexStride < m_layout.stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const UINT count = primitiveVertexCount(type, primitiveCount);
    if (count == 0)
        return D3DERR_INVALIDCALL;
    const bool wide = indexFormat == D3DFMT_INDEX32;
    UINT low = 0, high = 0;
    indexedRange(indexData, wide, count, low, high);
    // The caller's vertex range is all we know of the array's size.
    if (low < minVertexIndex || static_cast<unsigned long long>(high) >=
                                    static_cast<unsigned long long>(minVertexIndex) + numVertexIndices)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.primitive = type;
    call.vertices = static_cast<const BYTE*>(vertexData);
    call.stride = vertexStride;
    // Indices count from the start of vertexData, not from minVertexIndex, so the pointer is not
    // moved.
    call.first = low;
    call.count = high - low + 1;
    call.indices = indexData;
    call.wideIndices = wide;
    call.indexCount = count;
    const HRESULT result = draw(call);
    m_streams[0].reset(nullptr);
    m_streamStrides[0] = 0;
    // The index buffer goes too, so DrawIndexedPrimitive is refused until both bindings are set
    // again.
    m_indices.reset(nullptr);
    return result;
}

}  // namespace d3d8gl
