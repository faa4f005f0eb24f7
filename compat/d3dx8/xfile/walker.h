// The object walker, written once over a token source (text or binary):
// the grammar of frames, meshes and materials. Frames carry their matrices
// down to the meshes under them; every mesh joins the one scene. Only the
// templates a static mesh needs are read; every other object is skipped whole.
// Here: objects in general and frames; the materials and a mesh's lists of
// numbers are in the two headers included at the end.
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

    // Materials, whole and by reference, and a mesh's list of them
    // (walker_materials.h).
    Material material();
    Material reference();
    void materialList(MaterialList& list);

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

    // The lists of numbers a mesh holds, its own and its children's
    // (walker_mesh_lists.h).
    void readPositions(const Matrix& frame, MeshParts& m);
    void readFaces(MeshParts& m);
    void readNormals(const Matrix& frame, MeshParts& m);
    void readTexCoords(MeshParts& m);
    void readVertexColors(MeshParts& m);
    void readFvfData(MeshParts& m);
    void readDeclData(MeshParts& m);
    void readVertexData(MeshParts& m, uint32_t stride, uint32_t texAt);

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

#include "walker_materials.h"
#include "walker_mesh_lists.h"
