// The object walker, written once over a token source (text or binary):
// the grammar of frames, meshes and materials. Frames carry their matrices
// down to the meshes under them; every mesh joins the one scene. Only the
// templates a static mesh needs are read; every other object is skipped whole.
#pragma once

#include "frame_math.h"
#include "material_pool.h"
#include "mesh_parts.h"
#include "token_source.h"
#include "vertex_format.h"
#include "xfile_reader.h"

#include <d3dx8.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xfile {

constexpr int kMaxDepth = 64;  // objects inside objects, frames aside

template <TokenSource R>
class Walker {
public:
    Walker(R& reader, Scene& scene) : r_(reader), scene_(scene) {}

    void run()
    {
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::End)
                break;
            if (t == Tok::Template) {
                r_.consumeTemplateKeyword();
                skipTemplate();
                continue;
            }
            if (t != Tok::Name)
                fail(r_.offset(), t == Tok::Close ? "unmatched '}'" : "expected an object");
            const std::string kind = r_.readName();
            if (iequals(kind, "template")) {
                skipTemplate();
                continue;
            }
            object(kind, Matrix::identity());
        }
        if (!sawMesh_)
            fail(r_.offset(), "no mesh in the file");
        finish();
    }

private:
    struct DepthGuard {
        explicit DepthGuard(Walker& w) : w_(w)
        {
            if (++w_.depth_ > kMaxDepth)
                fail(w_.r_.offset(), "objects nested too deeply");
        }
        ~DepthGuard() { --w_.depth_; }
        Walker& w_;
    };

    struct Header {
        std::string name;
        bool hasGuid = false;
        GuidBytes guid{};
    };

    Header header()
    {
        Header h;
        if (r_.atObjectName())
            h.name = objectName(Tok::Open);
        r_.expectOpen();
        if (r_.peek() == Tok::Guid) {
            h.guid = r_.readGuid();
            h.hasGuid = true;
        }
        return h;
    }

    // An object's or a reference's name. Exporters that copy a user's name
    // as it is may leave a space in it; that is said, rather than a missing
    // brace, when the words run up to the token that should follow the name.
    std::string objectName(Tok next)
    {
        const size_t at = r_.offset();
        std::string name(r_.readName());
        if (!r_.atObjectName())
            return name;
        std::string words = name;
        while (r_.atObjectName() && words.size() < 256)
            words += ' ' + std::string(r_.readName());
        const Tok t = r_.peek();
        if (t == next || (next == Tok::Close && t == Tok::Guid))
            fail(at, "name '" + words + "' has a space; a name is one word");
        return name;
    }

    void skipTemplate()
    {
        r_.readName();
        r_.expectOpen();
        skipBody();
    }

    // After '{': skips to the matching '}'.
    void skipBody()
    {
        size_t depth = 1;
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::End)
                fail(r_.offset(), "unexpected end of file, expected '}'");
            if (t == Tok::Open) {
                r_.expectOpen();
                ++depth;
            } else if (t == Tok::Close) {
                r_.expectClose();
                if (--depth == 0)
                    return;
            } else {
                r_.skipToken();
            }
        }
    }

    // After an object's data: skips children it does not read, then '}'.
    void finishObject()
    {
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::Close) {
                r_.expectClose();
                return;
            }
            if (t == Tok::Open) {
                r_.expectOpen();
                skipBody();
            } else if (t == Tok::Name) {
                r_.readName();
                DepthGuard g(*this);
                header();
                skipBody();
            } else if (t == Tok::End) {
                fail(r_.offset(), "unexpected end of file, expected '}'");
            } else {
                fail(r_.offset(), "expected '}'");
            }
        }
    }

    void checkCount(uint64_t count, uint64_t numbersEach, const char* what)
    {
        if (count * numbersEach * R::kMinNumberBytes > r_.remaining())
            fail(r_.offset(), std::string(what) + " " + std::to_string(count) + " is more than the file holds");
    }

    void object(std::string_view kind, const Matrix& frame)
    {
        DepthGuard g(*this);
        Header h = header();
        if (iequals(kind, "Mesh")) {
            mesh(frame);
        } else if (iequals(kind, "Frame")) {
            frameBody(frame);
        } else if (iequals(kind, "Material")) {
            Material m = material();
            pool_.remember(h.name, h.hasGuid ? &h.guid : nullptr, m);
        } else {
            skipBody();
        }
    }

    // Frames keep their matrices on a stack of their own rather than the
    // call stack; the stack is bounded, so a small file cannot make it huge.
    void frameBody(const Matrix& parent)
    {
        std::vector<Matrix> frames{parent};
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::Close) {
                r_.expectClose();
                frames.pop_back();
                if (frames.empty())
                    return;
            } else if (t == Tok::Open) {
                r_.expectOpen();
                skipBody();
            } else if (t == Tok::Name) {
                const std::string kind = r_.readName();
                if (iequals(kind, "FrameTransformMatrix")) {
                    DepthGuard g(*this);
                    header();
                    Matrix local;
                    for (float& v : local.m)
                        v = r_.readFloat();
                    finishObject();
                    frames.back() = local.then(frames.back());
                } else if (iequals(kind, "Frame")) {
                    if (frames.size() >= size_t(kMaxFrameDepth))
                        fail(r_.offset(), "frames nest deeper than the limit of " + std::to_string(kMaxFrameDepth));
                    header();
                    Matrix inner = frames.back();
                    frames.push_back(inner);
                } else {
                    object(kind, frames.back());
                }
            } else if (t == Tok::End) {
                fail(r_.offset(), "unexpected end of file, expected '}'");
            } else {
                fail(r_.offset(), "expected an object or '}'");
            }
        }
    }

    Material material()
    {
        Material m{};
        D3DMATERIAL8& d = m.material;
        d.Diffuse.r = r_.readFloat();
        d.Diffuse.g = r_.readFloat();
        d.Diffuse.b = r_.readFloat();
        d.Diffuse.a = r_.readFloat();
        d.Power = r_.readFloat();
        d.Specular = {r_.readFloat(), 0, 0, 1.0f};
        d.Specular.g = r_.readFloat();
        d.Specular.b = r_.readFloat();
        d.Emissive = {r_.readFloat(), 0, 0, 1.0f};
        d.Emissive.g = r_.readFloat();
        d.Emissive.b = r_.readFloat();
        d.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::Close) {
                r_.expectClose();
                return m;
            }
            if (t == Tok::Open) {
                r_.expectOpen();
                skipBody();
            } else if (t == Tok::Name) {
                const std::string kind = r_.readName();
                DepthGuard g(*this);
                header();
                if (iequals(kind, "TextureFilename") && !m.hasTexture) {
                    m.texture = r_.readString();
                    m.hasTexture = true;
                    finishObject();
                } else {
                    skipBody();
                }
            } else if (t == Tok::End) {
                fail(r_.offset(), "unexpected end of file, expected '}'");
            } else {
                fail(r_.offset(), "expected '}'");
            }
        }
    }

    Material reference()
    {
        size_t at = r_.offset();
        r_.expectOpen();
        std::string name;
        bool hasGuid = false;
        GuidBytes guid{};
        if (r_.atObjectName())
            name = objectName(Tok::Close);
        if (r_.peek() == Tok::Guid) {
            guid = r_.readGuid();
            hasGuid = true;
        }
        r_.expectClose();
        if (const Material* m = pool_.find(name, hasGuid ? &guid : nullptr))
            return *m;
        fail(at, "unknown material '" + name + "'");
    }

    void materialList(MaterialList& list)
    {
        list.present = true;
        list.count = r_.readUInt();
        checkCount(list.count, 2, "material count");
        uint32_t n = r_.readUInt();
        checkCount(n, 1, "face index count");
        list.faceIndexes.resize(n);
        // Checked once the materials are counted: an index is good for any
        // material the list holds, whatever count it declares.
        uint32_t highest = 0;
        size_t highestAt = r_.offset();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t m = r_.readUInt();
            if (m > highest || i == 0) {
                highest = m;
                highestAt = r_.offset();
            }
            list.faceIndexes[i] = m;
        }
        for (;;) {
            Tok t = r_.peek();
            if (t == Tok::Close) {
                const size_t held = list.materials.size();
                // Every declared material must be there: padding missing ones
                // would let a short file declare millions.
                if (held < list.count)
                    fail(r_.offset(), "material list declares " + std::to_string(list.count) + " materials but has " +
                                          std::to_string(held));
                if (n && highest >= held)
                    fail(highestAt, "material index " + std::to_string(highest) + " out of range: the list declares " +
                                        std::to_string(list.count) + " materials and holds " + std::to_string(held));
                // Kept: the declared ones, and any further ones a face uses.
                if (n && highest >= list.count)
                    list.count = highest + 1;
                r_.expectClose();
                return;
            }
            if (t == Tok::Open) {
                Material m = reference();
                list.materials.push_back(m);
            } else if (t == Tok::Name) {
                const std::string kind = r_.readName();
                DepthGuard g(*this);
                Header h = header();
                if (iequals(kind, "Material")) {
                    Material m = material();
                    pool_.remember(h.name, h.hasGuid ? &h.guid : nullptr, m);
                    list.materials.push_back(m);
                } else {
                    skipBody();
                }
            } else if (t == Tok::End) {
                fail(r_.offset(), "unexpected end of file, expected '}'");
            } else {
                fail(r_.offset(), "expected a material or '}'");
            }
        }
    }

    void mesh(const Matrix& frame)
    {
        sawMesh_ = true;
        MeshParts m;
        readPositions(frame, m);
        readFaces(m);
        readMeshChildren(frame, m);
        // Later exporters carry texture coordinates only in vertex data.
        if (!m.hasTex && !m.dataTex.empty()) {
            m.tex.swap(m.dataTex);
            m.hasTex = true;
        }
        joinScene(m, scene_);
    }

    void readPositions(const Matrix& frame, MeshParts& m)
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

    void readFaces(MeshParts& m)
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

    [[noreturn]] void failVertexLimit()
    {
        fail(r_.offset(), "the model has more than the limit of " + std::to_string(kMaxVertices) + " vertices");
    }
    [[noreturn]] void failTriangleLimit()
    {
        fail(r_.offset(), "the model has more than the limit of " + std::to_string(kMaxTriangles) + " triangles");
    }

    void readMeshChildren(const Matrix& frame, MeshParts& m)
    {
        for (;;) {
            const Tok t = r_.peek();
            if (t == Tok::Close) {
                r_.expectClose();
                return;
            }
            if (t == Tok::Open) {
                r_.expectOpen();
                skipBody();
                continue;
            }
            if (t == Tok::End)
                fail(r_.offset(), "unexpected end of file, expected '}'");
            if (t != Tok::Name)
                fail(r_.offset(), "expected an object or '}'");
            const std::string kind = r_.readName();
            DepthGuard g(*this);
            header();
            // A mesh's first list of each kind counts; repeats are skipped.
            if (iequals(kind, "MeshNormals") && !m.hasNormals) {
                readNormals(frame, m);
            } else if (iequals(kind, "MeshTextureCoords") && !m.hasTex) {
                readTexCoords(m);
            } else if (iequals(kind, "MeshVertexColors") && !m.hasColors) {
                readVertexColors(m);
            } else if (iequals(kind, "MeshMaterialList")) {
                m.list = MaterialList{};
                materialList(m.list);
            } else if (iequals(kind, "FVFData")) {
                readFvfData(m);
            } else if (iequals(kind, "DeclData")) {
                readDeclData(m);
            } else {
                skipBody();
            }
        }
    }

    void readNormals(const Matrix& frame, MeshParts& m)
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

    void readTexCoords(MeshParts& m)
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

    void readVertexColors(MeshParts& m)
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
    void readFvfData(MeshParts& m)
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
    void readDeclData(MeshParts& m)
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
    void readVertexData(MeshParts& m, uint32_t stride, uint32_t texAt)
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

    void finish()
    {
        if (scene_.attributes.empty())
            fail(r_.offset(), "the mesh has no faces");
    }

    R& r_;
    Scene& scene_;
    int depth_ = 0;
    bool sawMesh_ = false;
    MaterialPool pool_;
};

}  // namespace xfile
