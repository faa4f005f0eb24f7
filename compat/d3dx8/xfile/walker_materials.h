// The walker's materials: a Material object read whole, a reference to
// one by name or GUID, and a mesh's MeshMaterialList of them with the face
// indexes, every count and index checked against what the file holds.
#pragma once

#include "walker.h"

#include <string>

namespace xfile {

template <TokenSource R>
Material Walker<R>::material()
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

template <TokenSource R>
Material Walker<R>::reference()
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

template <TokenSource R>
void Walker<R>::materialList(MaterialList& list)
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

}  // namespace xfile
