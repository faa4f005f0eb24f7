// One mesh as its object gives it, before it joins the scene: the normal
// splitting its corners need, and the join (materials after those of the
// meshes before, vertex arrays as the union of components, polygons as
// fans placed in attribute order).
#pragma once

#include "huge_pages.h"
#include "xfile_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace xfile {

// A mesh's MeshMaterialList: the materials it holds, whole or by
// reference, and one index per face (fewer repeat the last).
struct MaterialList {
    bool present = false;
    uint32_t count = 0;
    std::vector<uint32_t> faceIndexes;
    std::vector<Material> materials;
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A vertex made for a position met with a second normal value.
struct Copy {
    uint32_t position, normal, next;  // next: the position's previous copy, or kNone
};

// One mesh as its object gives it, before it joins the scene.
struct MeshParts {
    size_t base = 0;                  // its first vertex in the scene
    uint32_t vertexCount = 0;
    std::vector<uint32_t> corners;    // per face corner: its position, then (with normals) its vertex
    std::vector<uint32_t> faceStart;  // one more than the faces: each face's first corner
    std::vector<Float3> normals;
    std::vector<uint32_t> firstNormal;  // per position: the normal it met first, or kNone
    std::vector<Copy> copies;           // vertex vertexCount + i is copy i
    std::vector<Float2> tex;
    std::vector<Float2> dataTex;          // from FVFData or DeclData
    std::vector<DWORD> colors;
    bool hasNormals = false, hasTex = false, hasColors = false;
    MaterialList list;

    uint32_t faceCount() const { return uint32_t(faceStart.size() - 1); }
};

// Room for `need` elements, growing by doubling: meshes merged one after
// another must not copy the whole array each time.
template <class T>
void reserveGrowing(std::vector<T>& v, size_t need)
{
    if (need > v.capacity())
        compat::memory::reserveAdvised(v, std::max(need, v.capacity() * 2));
}

// Where each position's copies are: a chain through Copy::next while it is
// short, a table keyed by the normal's value once a position has many (a
// file can give one position thousands of normals).
struct NormalSplit {
    static constexpr uint32_t kInTable = 0xFFFFFFFEu;  // head: the copies are in `table`
    static constexpr int kLongChain = 8;

    struct Key {
        uint32_t position;
        uint32_t bits[3];  // the normal's bytes: copies share a normal only when they are equal
        bool operator==(const Key& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            uint64_t h = k.position;
            for (uint32_t b : k.bits)
                h = (h ^ b) * 0x9E3779B97F4A7C15ull;
            return size_t(h ^ (h >> 29));
        }
    };

    std::vector<uint32_t> head;  // per position: its newest copy, kNone or kInTable
    // The most copies the mesh can need: one for each corner past its
    // positions. Reserved whole at the first copy and filled page by page,
    // so a mesh that splits most corners never grows the array by copying.
    size_t copyBound = 0;
    std::unordered_map<Key, uint32_t, KeyHash> table;  // copy by position and normal
};

// Room for one more copy.
inline void reserveCopy(MeshParts& m, const NormalSplit& split)
{
    if (m.copies.size() < m.copies.capacity())
        return;
    if (m.copies.empty() && split.copyBound > 0)
        m.copies.reserve(split.copyBound);
    else
        reserveGrowing(m.copies, m.copies.size() + 1);
}

// Past a long chain: the position's copies move to the table, and the
// copy for `normal` is found there or made.
uint32_t vertexForInTable(MeshParts& m, NormalSplit& split, uint32_t position, uint32_t normal);

// The vertex of a corner at `position` with normal `normal`: the
// position's own while its normal value is the first one met there,
// else a copy, found or made, for each further value. kNone when the
// model would pass kMaxVertices.
inline uint32_t vertexFor(MeshParts& m, NormalSplit& split, uint32_t position, uint32_t normal)
{
    const Float3* normals = m.normals.data();
    auto same = [&](uint32_t a, uint32_t b) {
        return a == b || std::memcmp(&normals[a], &normals[b], sizeof(Float3)) == 0;
    };
    uint32_t& first = m.firstNormal[position];
    if (first == kNone)
        first = normal;
    if (same(first, normal))
        return position;
    uint32_t& head = split.head[position];
    int walked = 0;
    if (head != NormalSplit::kInTable) {
        for (uint32_t i = head; i != kNone; i = m.copies[i].next, ++walked)
            if (same(m.copies[i].normal, normal))
                return m.vertexCount + i;
    }
    if (head == NormalSplit::kInTable || walked >= NormalSplit::kLongChain)
        return vertexForInTable(m, split, position, normal);
    if (m.base + m.vertexCount + m.copies.size() >= kMaxVertices)
        return kNone;
    reserveCopy(m, split);
    m.copies.push_back({position, normal, head});
    head = uint32_t(m.copies.size() - 1);
    return uint32_t(m.vertexCount + m.copies.size() - 1);
}

// Adds the mesh's materials, vertices and triangles to the scene; the mesh's
// arrays may be taken.
void joinScene(MeshParts& m, Scene& scene);

}  // namespace xfile
