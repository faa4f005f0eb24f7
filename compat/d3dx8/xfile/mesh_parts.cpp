#include "mesh_parts.h"

#include <algorithm>

namespace xfile {

namespace {

// Materials of this mesh follow those of the meshes before it.
DWORD addMaterials(MaterialList& list, Scene& scene)
{
    const DWORD materialBase = DWORD(scene.materials.size());
    if (list.present && list.count > 0) {
        scene.materials.insert(scene.materials.end(), list.materials.begin(), list.materials.begin() + list.count);
    } else {
        scene.materials.push_back(defaultMaterial());
        list.faceIndexes.clear();
    }
    return materialBase;
}

template <class T>
void appendOrPad(std::vector<T>& to, std::vector<T>& from, bool has, size_t size, T pad)
{
    if (to.empty() && !has)
        return;
    if (has && to.empty())
        to.swap(from);
    else if (has)
        to.insert(to.end(), from.begin(), from.end());
    else
        to.resize(size, pad);
}

// Vertex components are the union over all meshes: a component that only
// some meshes have is zero (normals, texture coordinates) or opaque white
// (colours) on the others. The copies that normals made follow the
// mesh's own vertices.
void addVertexArrays(MeshParts& m, Scene& scene)
{
    const size_t base = m.base, nV = m.vertexCount, total = base + nV + m.copies.size();
    if (m.hasNormals && scene.normals.empty())
        scene.normals.assign(base, Float3{0, 0, 0});
    if (m.hasTex && scene.texCoords.empty())
        scene.texCoords.assign(base, Float2{0, 0});
    if (m.hasColors && scene.colors.empty())
        scene.colors.assign(base, 0xFFFFFFFFu);
    appendOrPad(scene.texCoords, m.tex, m.hasTex, base + nV, Float2{0, 0});
    appendOrPad(scene.colors, m.colors, m.hasColors, base + nV, DWORD(0xFFFFFFFFu));
    if (m.hasNormals || !scene.normals.empty()) {
        reserveGrowing(scene.normals, total);
        if (m.hasNormals)
            for (uint32_t n : m.firstNormal)
                scene.normals.push_back(n == kNone ? Float3{0, 0, 0} : m.normals[n]);
        else
            scene.normals.resize(base + nV, Float3{0, 0, 0});
    }
    if (m.copies.empty())
        return;
    reserveGrowing(scene.positions, total);
    scene.positions.resize(total);
    const bool tex = !scene.texCoords.empty(), colors = !scene.colors.empty();
    if (tex) {
        reserveGrowing(scene.texCoords, total);
        scene.texCoords.resize(total);
    }
    if (colors)
        scene.colors.resize(total);
    for (size_t i = 0; i < m.copies.size(); ++i) {
        const size_t from = base + m.copies[i].position, to = base + nV + i;
        scene.positions[to] = scene.positions[from];
        scene.normals.push_back(m.normals[m.copies[i].normal]);
        if (tex)
            scene.texCoords[to] = scene.texCoords[from];
        if (colors)
            scene.colors[to] = scene.colors[from];
    }
}

// Polygons become fans (v0, vi, vi+1); each triangle keeps its polygon's
// material. A list with fewer face indexes than faces repeats its last.
// Triangles go straight to their place in attribute order (stable):
// every mesh's attributes come after those of the meshes before it.
void addTriangles(const MeshParts& m, DWORD materialBase, Scene& scene)
{
    const uint32_t nF = m.faceCount();
    const std::vector<uint32_t>& faceIndexes = m.list.faceIndexes;
    const size_t nFI = faceIndexes.size();
    auto materialOf = [&](uint32_t f) { return nFI ? faceIndexes[std::min<size_t>(f, nFI - 1)] : 0u; };
    const size_t materials = scene.materials.size() - materialBase;
    // Where each material's triangles start, from the triangles each face makes.
    std::vector<size_t> start(materials + 1, 0);
    for (uint32_t f = 0; f < nF; ++f)
        start[materialOf(f) + 1] += m.faceStart[f + 1] - m.faceStart[f] - 2;
    const size_t firstTriangle = scene.attributes.size();
    start[0] = firstTriangle;
    for (size_t i = 0; i < materials; ++i)
        start[i + 1] += start[i];
    const size_t end = start[materials];
    reserveGrowing(scene.indices, end * 3);
    reserveGrowing(scene.attributes, end);
    scene.indices.resize(end * 3);
    scene.attributes.resize(end);
    uint32_t* indices = scene.indices.data();
    DWORD* attributes = scene.attributes.data();
    const uint32_t base = uint32_t(m.base);
    for (uint32_t f = 0; f < nF; ++f) {
        const uint32_t material = materialOf(f);
        size_t& at = start[material];
        const uint32_t s = m.faceStart[f], e = m.faceStart[f + 1];
        for (uint32_t j = s + 1; j + 1 < e; ++j, ++at) {
            indices[at * 3] = base + m.corners[s];
            indices[at * 3 + 1] = base + m.corners[j];
            indices[at * 3 + 2] = base + m.corners[j + 1];
            attributes[at] = materialBase + material;
        }
    }
}

}  // namespace

uint32_t vertexForInTable(MeshParts& m, NormalSplit& split, uint32_t position, uint32_t normal)
{
    auto keyOf = [&](uint32_t n) {
        NormalSplit::Key k{position, {}};
        std::memcpy(k.bits, &m.normals[n], sizeof k.bits);
        return k;
    };
    uint32_t& head = split.head[position];
    if (head != NormalSplit::kInTable) {
        // Each value has one copy in a chain, so the order moved in is free.
        for (uint32_t i = head; i != kNone; i = m.copies[i].next)
            split.table[keyOf(m.copies[i].normal)] = i;
        head = NormalSplit::kInTable;
    }
    const NormalSplit::Key key = keyOf(normal);
    if (auto it = split.table.find(key); it != split.table.end())
        return m.vertexCount + it->second;
    if (m.base + m.vertexCount + m.copies.size() >= kMaxVertices)
        return kNone;
    reserveCopy(m, split);
    m.copies.push_back({position, normal, kNone});
    split.table.emplace(key, uint32_t(m.copies.size() - 1));
    return uint32_t(m.vertexCount + m.copies.size() - 1);
}

void joinScene(MeshParts& m, Scene& scene)
{
    const DWORD materialBase = addMaterials(m.list, scene);
    addVertexArrays(m, scene);
    addTriangles(m, materialBase, scene);
}

}  // namespace xfile
