// The walker's lists of numbers in a mesh: positions (under the frame's
// matrix), faces, normals and the vertex splitting they cause, texture
// coordinates, vertex colours, and texture coordinates inside FVFData or
// DeclData. Every count is checked against what the file can still hold
// before anything is allocated.
#pragma once

#include "walker.h"

#include <cmath>
#include <cstring>
#include <string>

namespace xfile {

template <TokenSource R>
void Walker<R>::readPositions(const Matrix& frame, MeshParts& m)
{
    m.base = scene_.positions.size();
    const uint32_t nV = m.vertexCount = r_.readUInt();
    checkCount(nV, 3, "vertex count");
    if (m.base + nV > kMaxVertices)
        failVertexLimit();
    // Grown by appending, so no byte is written twice.
    std::vector<Float3>& pos = scene_.positions;
    reserveGrowing(pos, m.base + nV);
    const bool transform = !frame.isIdentity();
    const float* f = frame.m;
    for (uint32_t i = 0; i < nV; ++i) {
        const float x = r_.readFloat(), y = r_.readFloat(), z = r_.readFloat();
        if (transform)
            pos.push_back({x * f[0] + y * f[4] + z * f[8] + f[12], x * f[1] + y * f[5] + z * f[9] + f[13],
                           x * f[2] + y * f[6] + z * f[10] + f[14]});
        else
            pos.push_back({x, y, z});
    }
}

template <TokenSource R>
void Walker<R>::readFaces(MeshParts& m)
{
    const uint32_t nF = r_.readUInt();
    checkCount(nF, 4, "face count");
    uint64_t triangles = scene_.attributes.size();
    if (triangles + nF > kMaxTriangles)
        failTriangleLimit();
    compat::memory::reserveAdvised(m.faceStart, size_t(nF) + 1);
    m.faceStart.resize(size_t(nF) + 1);
    for (uint32_t f = 0; f < nF; ++f) {
        m.faceStart[f] = uint32_t(m.corners.size());
        const uint32_t k = r_.readUInt();
        if (k < 3)
            fail(r_.offset(), "face " + std::to_string(f) + " has " + std::to_string(k) + " corners");
        checkCount(k, 1, "corner count");
        triangles += k - 2;
        if (triangles > kMaxTriangles)
            failTriangleLimit();
        // Sized by the first face: meshes are mostly all triangles or all quads.
        if (f == 0)
            compat::memory::reserveAdvised(m.corners, size_t(nF) * std::min(k, 4u));
        const size_t at = m.corners.size();
        m.corners.resize(at + k);
        uint32_t* out = m.corners.data() + at;
        for (uint32_t j = 0; j < k; ++j) {
            const uint32_t v = r_.readUInt();
            if (v >= m.vertexCount)
                fail(r_.offset(), "vertex index " + std::to_string(v) + " out of range");
            out[j] = v;
        }
    }
    m.faceStart[nF] = uint32_t(m.corners.size());
}

template <TokenSource R>
void Walker<R>::readNormals(const Matrix& frame, MeshParts& m)
{
    const uint32_t nN = r_.readUInt();
    checkCount(nN, 3, "normal count");
    compat::memory::reserveAdvised(m.normals, nN);
    const bool transform = !frame.isIdentity();
    const NormalMatrix n = NormalMatrix::of(frame);
    for (uint32_t i = 0; i < nN; ++i) {
        const float x = r_.readFloat(), y = r_.readFloat(), z = r_.readFloat();
        m.normals.push_back(normalized(transform ? n.apply(x, y, z) : Float3{x, y, z}));
    }
    const uint32_t nF = m.faceCount();
    const uint32_t nFN = r_.readUInt();
    if (nFN != nF)
        fail(r_.offset(),
             "normal face count " + std::to_string(nFN) + " differs from face count " + std::to_string(nF));
    compat::memory::reserveAdvised(m.firstNormal, m.vertexCount);
    m.firstNormal.assign(m.vertexCount, kNone);
    NormalSplit split;
    compat::memory::reserveAdvised(split.head, m.vertexCount);
    split.head.assign(m.vertexCount, kNone);
    if (m.corners.size() > m.vertexCount)
        split.copyBound = std::min<size_t>(m.corners.size() - m.vertexCount, kMaxVertices - m.base - m.vertexCount);
    for (uint32_t f = 0; f < nF; ++f) {
        const uint32_t k = r_.readUInt(), corners = m.faceStart[f + 1] - m.faceStart[f];
        if (k != corners)
            fail(r_.offset(), "normal face " + std::to_string(f) + " has " + std::to_string(k) +
                                  " corners, its face has " + std::to_string(corners));
        uint32_t* corner = m.corners.data() + m.faceStart[f];
        for (uint32_t j = 0; j < k; ++j) {
            const uint32_t i = r_.readUInt();
            if (i >= nN)
                fail(r_.offset(), "normal index " + std::to_string(i) + " out of range");
            corner[j] = vertexFor(m, split, corner[j], i);
            if (corner[j] == kNone)
                failVertexLimit();
        }
    }
    m.hasNormals = true;
    finishObject();
}

template <TokenSource R>
void Walker<R>::readTexCoords(MeshParts& m)
{
    const uint32_t n = r_.readUInt();
    if (n != m.vertexCount)
        fail(r_.offset(), "texture coordinate count " + std::to_string(n) + " differs from vertex count " +
                              std::to_string(m.vertexCount));
    // The first mesh's coordinates become the scene's, which grows by
    // the copies normals made: room for them now saves moving it all.
    compat::memory::reserveAdvised(m.tex, m.base == 0 ? n + m.copies.size() : n);
    for (uint32_t i = 0; i < n; ++i) {
        const float u = r_.readFloat();
        m.tex.push_back({u, r_.readFloat()});
    }
    m.hasTex = true;
    finishObject();
}

template <TokenSource R>
void Walker<R>::readVertexColors(MeshParts& m)
{
    const uint32_t n = r_.readUInt();
    checkCount(n, 5, "vertex colour count");
    m.colors.assign(m.vertexCount, 0x00FFFFFFu);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = r_.readUInt();
        if (v >= m.vertexCount)
            fail(r_.offset(), "colour vertex index " + std::to_string(v) + " out of range");
        const float cr = r_.readFloat(), cg = r_.readFloat(), cb = r_.readFloat(), ca = r_.readFloat();
        m.colors[v] = colorFrom(cr, cg, cb, ca);
    }
    m.hasColors = true;
    finishObject();
}

// FVFData: a vertex format and, per vertex, that format's data less its
// position. Only the first texture set is kept, and only with two or
// three floats (the third dropped); a layout that does not fit the
// vertex count is skipped.
template <TokenSource R>
void Walker<R>::readFvfData(MeshParts& m)
{
    const uint32_t fvf = r_.readUInt();
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const UINT floats = vertex_format::texCoordFloats(fvf, 0);
    UINT before = 0;  // bytes ahead of the first texture set
    if (fvf & D3DFVF_NORMAL)
        before += 12;
    for (DWORD bit : {DWORD(D3DFVF_PSIZE), DWORD(D3DFVF_DIFFUSE), DWORD(D3DFVF_SPECULAR)})
        if (fvf & bit)
            before += 4;
    const UINT stride = D3DXGetFVFVertexSize(fvf | D3DFVF_XYZ) - 12;
    const bool usable = (position == 0 || position == D3DFVF_XYZ) && (floats == 2 || floats == 3);
    readVertexData(m, usable ? stride / 4 : 0, before / 4);
}

// DeclData: vertex elements (type, method, usage, usage index) packed in
// order, then the data. The element for texture coordinates 0 is kept
// when it is two or three floats.
template <TokenSource R>
void Walker<R>::readDeclData(MeshParts& m)
{
    // Bytes of each declaration type, FLOAT1 to FLOAT16_4; 0 for unknown.
    static constexpr uint8_t kTypeBytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    constexpr uint32_t kFloat2 = 1, kFloat3 = 2, kUsageTexCoord = 5;
    const uint32_t n = r_.readUInt();
    checkCount(n, 4, "vertex element count");
    uint32_t stride = 0, texAt = 0;
    bool known = true, found = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t type = r_.readUInt();
        r_.readUInt();  // method
        const uint32_t usage = r_.readUInt(), usageIndex = r_.readUInt();
        if (type >= sizeof kTypeBytes) {
            known = false;
            continue;
        }
        if (!found && usage == kUsageTexCoord && usageIndex == 0 && (type == kFloat2 || type == kFloat3)) {
            found = true;
            texAt = stride;
        }
        stride += kTypeBytes[type];
    }
    readVertexData(m, known && found ? stride / 4 : 0, texAt / 4);
}

// The DWORD count and data of FVFData or DeclData; with a stride (in
// DWORDs) that matches the vertex count, the two DWORDs at `texAt` of
// each vertex become its texture coordinates.
template <TokenSource R>
void Walker<R>::readVertexData(MeshParts& m, uint32_t stride, uint32_t texAt)
{
    const uint32_t n = r_.readUInt();
    checkCount(n, 1, "vertex data count");
    const bool use = stride && m.dataTex.empty() && uint64_t(stride) * m.vertexCount == n;
    if (use)
        m.dataTex.resize(m.vertexCount);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bits = r_.readUInt();
        if (!use)
            continue;
        const uint32_t in = i % stride;
        if (in == texAt || in == texAt + 1) {
            float f;
            std::memcpy(&f, &bits, 4);
            Float2& uv = m.dataTex[i / stride];
            (in == texAt ? uv.u : uv.v) = std::isfinite(f) ? f : 0.0f;
        }
    }
    finishObject();
}

}  // namespace xfile
