// Mesh building, the .x text writer and the preview rasteriser.
// Numbers are written with std::to_chars, so no locale can change a byte.
#include "Mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace artgen {

Vec3 normalised(Vec3 v)
{
    float len = std::sqrt(dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

int Mesh::addMaterial(Material m)
{
    materials.push_back(std::move(m));
    return int(materials.size()) - 1;
}

void Mesh::addTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 inside, int material, float uvScale)
{
    Vec3 n = cross(b - a, c - a);
    if (dot(n, n) < 1e-14f)
        return;  // degenerate: nothing to draw
    Vec3 centre = (a + b + c) * (1.0f / 3.0f);
    if (dot(n, centre - inside) < 0)
        std::swap(b, c);
    int base = int(vertices.size());
    // Planar mapping as seen by the camera: the texture lies on the ship's top.
    for (Vec3 p : {a, b, c})
        vertices.push_back({p, p.x * uvScale + 0.5f, 0.5f - p.y * uvScale});
    faces.push_back({base, base + 1, base + 2, material});
}

void Mesh::addQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside, int material, float uvScale)
{
    addTriangle(a, b, c, inside, material, uvScale);
    addTriangle(a, c, d, inside, material, uvScale);
}

void Mesh::addSlab(const std::vector<Vec3>& outline, float zFront, float zBack, float inset, int material,
                   float uvScale)
{
    size_t n = outline.size();
    Vec3 mid{};
    for (Vec3 p : outline)
        mid = mid + p;
    mid = mid * (1.0f / float(n));
    std::vector<Vec3> front(n), back(n);
    for (size_t i = 0; i < n; ++i) {
        Vec3 p{outline[i].x, outline[i].y, 0};
        Vec3 toMid = Vec3{mid.x, mid.y, 0} - p;
        float len = std::sqrt(dot(toMid, toMid));
        Vec3 shrunk = len > inset ? p + toMid * (inset / len) : Vec3{mid.x, mid.y, 0};
        front[i] = {shrunk.x, shrunk.y, zFront};
        back[i] = {p.x, p.y, zBack};
    }
    Vec3 inside{mid.x, mid.y, (zFront + zBack) * 0.5f};
    for (size_t i = 1; i + 1 < n; ++i) {
        addTriangle(front[0], front[i], front[i + 1], inside, material, uvScale);
        addTriangle(back[0], back[i], back[i + 1], inside, material, uvScale);
    }
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        addQuad(front[i], front[j], back[j], back[i], inside, material, uvScale);
    }
}

void Mesh::addLoft(const std::vector<Section>& sections, int sides, int material, float uvScale)
{
    auto ring = [sides](const Section& s) {
        std::vector<Vec3> pts(static_cast<size_t>(sides));
        for (int k = 0; k < sides; ++k) {
            double a = 2.0 * M_PI * (k + 0.5) / sides;
            float c = float(std::cos(a)), sn = float(std::sin(a));
            float rz = sn > 0 ? s.rzFront : s.rzBack;
            pts[size_t(k)] = {s.cx + s.rx * c, s.y, s.cz - rz * sn};
        }
        return pts;
    };
    auto axis = [](const Section& s0, const Section& s1) {
        return Vec3{(s0.cx + s1.cx) * 0.5f, (s0.y + s1.y) * 0.5f, (s0.cz + s1.cz) * 0.5f};
    };
    for (size_t i = 0; i + 1 < sections.size(); ++i) {
        const Section &s0 = sections[i], &s1 = sections[i + 1];
        auto r0 = ring(s0), r1 = ring(s1);
        Vec3 inside = axis(s0, s1);
        for (int k = 0; k < sides; ++k) {
            size_t a = size_t(k), b = size_t((k + 1) % sides);
            addQuad(r0[a], r0[b], r1[b], r1[a], inside, material, uvScale);
        }
    }
    // Close open ends with a fan.
    for (size_t end : {size_t(0), sections.size() - 1}) {
        const Section& s = sections[end];
        if (s.rx <= 0)
            continue;
        auto r = ring(s);
        const Section& next = sections[end == 0 ? 1 : end - 1];
        Vec3 inside = axis(s, next);
        for (int k = 1; k + 1 < sides; ++k)
            addTriangle(r[0], r[size_t(k)], r[size_t(k + 1)], inside, material, uvScale);
    }
}

void Mesh::addEllipsoid(Vec3 centre, Vec3 radii, int rings, int segments, int material, bool frontHalf)
{
    // Rings run from the front pole (toward the camera, -z) backwards; a
    // full ellipsoid ends in a back pole, a dome at its widest ring.
    int base = int(vertices.size());
    int lastRing = frontHalf ? rings / 2 : rings - 1;
    auto point = [&](double theta, double phi) {
        return Vec3{centre.x + radii.x * float(std::sin(theta) * std::cos(phi)),
                    centre.y + radii.y * float(std::sin(theta) * std::sin(phi)),
                    centre.z - radii.z * float(std::cos(theta))};
    };
    auto uvOf = [&](Vec3 p) { return std::pair{p.x * 0.8f + 0.5f, 0.5f - p.y * 0.8f}; };
    auto push = [&](Vec3 p) {
        auto [u, v] = uvOf(p);
        vertices.push_back({p, u, v});
    };
    push(point(0, 0));
    for (int r = 1; r <= lastRing; ++r)
        for (int s = 0; s < segments; ++s)
            push(point(M_PI * r / rings, 2.0 * M_PI * s / segments));
    auto index = [&](int r, int s) { return base + 1 + (r - 1) * segments + (s % segments); };
    auto face = [&](int a, int b, int c, Vec3 inside) {
        Vec3 pa = vertices[size_t(a)].p, pb = vertices[size_t(b)].p, pc = vertices[size_t(c)].p;
        Vec3 n = cross(pb - pa, pc - pa);
        if (dot(n, (pa + pb + pc) * (1.0f / 3.0f) - inside) < 0)
            std::swap(b, c);
        faces.push_back({a, b, c, material});
    };
    for (int s = 0; s < segments; ++s)
        face(base, index(1, s), index(1, s + 1), centre);
    for (int r = 1; r < lastRing; ++r)
        for (int s = 0; s < segments; ++s) {
            face(index(r, s), index(r + 1, s), index(r + 1, s + 1), centre);
            face(index(r, s), index(r + 1, s + 1), index(r, s + 1), centre);
        }
    if (frontHalf)
        return;  // a dome sits on a hull: its open back is never seen
    int cap = int(vertices.size());
    push(point(M_PI, 0));
    for (int s = 0; s < segments; ++s)
        face(index(lastRing, s), index(lastRing, s + 1), cap, centre);
}

std::vector<Vec3> Mesh::vertexNormals() const
{
    std::vector<Vec3> normals(vertices.size());
    for (const Face& f : faces) {
        Vec3 a = vertices[size_t(f.a)].p, b = vertices[size_t(f.b)].p, c = vertices[size_t(f.c)].p;
        Vec3 n = normalised(cross(b - a, c - a));
        for (int i : {f.a, f.b, f.c})
            normals[size_t(i)] = normals[size_t(i)] + n;
    }
    for (Vec3& n : normals)
        n = normalised(n);
    return normals;
}

float Mesh::boundingRadius(Vec3* centreOut) const
{
    Vec3 centre{};
    for (const Vertex& v : vertices)
        centre = centre + v.p;
    centre = centre * (1.0f / float(vertices.size()));
    float r2 = 0;
    for (const Vertex& v : vertices) {
        Vec3 d = v.p - centre;
        r2 = std::max(r2, dot(d, d));
    }
    if (centreOut)
        *centreOut = centre;
    return std::sqrt(r2);
}

void Mesh::extents(Vec3& lo, Vec3& hi) const
{
    lo = hi = vertices.front().p;
    for (const Vertex& v : vertices) {
        lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
        hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
    }
}

namespace {

void appendNumber(std::string& out, float v)
{
    if (std::fabs(v) < 5e-7f)
        v = 0;  // no "-0.000000"
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, res.ptr);
}

void appendInt(std::string& out, long v)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendColour(std::string& out, Rgb c)
{
    appendNumber(out, c.r);
    out += ';';
    appendNumber(out, c.g);
    out += ';';
    appendNumber(out, c.b);
    out += ';';
}

// A list of three-float vectors in the .x form: "x;y;z;," each, ";;" last.
void appendVectors(std::string& out, const char* indent, const std::vector<Vec3>& vs)
{
    for (size_t i = 0; i < vs.size(); ++i) {
        out += indent;
        appendNumber(out, vs[i].x);
        out += ';';
        appendNumber(out, vs[i].y);
        out += ';';
        appendNumber(out, vs[i].z);
        out += i + 1 < vs.size() ? ";,\n" : ";;\n";
    }
}

// The triangles' corner indices, as both the mesh and its normals list them.
template <typename Face>
void appendTriangles(std::string& out, const char* indent, const std::vector<Face>& faces)
{
    out += indent;
    appendInt(out, long(faces.size()));
    out += ";\n";
    for (size_t i = 0; i < faces.size(); ++i) {
        out += indent;
        out += "3;";
        appendInt(out, faces[i].a);
        out += ',';
        appendInt(out, faces[i].b);
        out += ',';
        appendInt(out, faces[i].c);
        out += i + 1 < faces.size() ? ";,\n" : ";;\n";
    }
}

} // namespace

std::string Mesh::toXText(const std::string& frameName) const
{
    std::string x = "xof 0303txt 0032\n\n";
    x += "Frame " + frameName + " {\n";
    x += "  FrameTransformMatrix {\n";
    x += "    1.000000,0.000000,0.000000,0.000000,\n";
    x += "    0.000000,1.000000,0.000000,0.000000,\n";
    x += "    0.000000,0.000000,1.000000,0.000000,\n";
    x += "    0.000000,0.000000,0.000000,1.000000;;\n";
    x += "  }\n\n";
    x += "  Mesh " + frameName + "Mesh {\n    ";
    appendInt(x, long(vertices.size()));
    x += ";\n";
    std::vector<Vec3> positions;
    positions.reserve(vertices.size());
    for (const auto& v : vertices)
        positions.push_back(v.p);
    appendVectors(x, "    ", positions);
    appendTriangles(x, "    ", faces);

    x += "\n    MeshMaterialList {\n      ";
    appendInt(x, long(materials.size()));
    x += ";\n      ";
    appendInt(x, long(faces.size()));
    x += ";\n";
    for (size_t i = 0; i < faces.size(); ++i) {
        x += "      ";
        appendInt(x, faces[i].material);
        x += i + 1 < faces.size() ? ",\n" : ";\n";
    }
    for (const Material& m : materials) {
        x += "\n      Material " + m.name + " {\n        ";
        appendColour(x, m.diffuse);
        x += "1.000000;;\n        ";
        appendNumber(x, m.power);
        x += ";\n        ";
        appendColour(x, m.specular);
        x += ";\n        ";
        appendColour(x, m.emissive);
        x += ";\n";
        if (!m.texture.empty())
            x += "        TextureFilename {\n          \"" + m.texture + "\";\n        }\n";
        x += "      }\n";
    }
    x += "    }\n";

    // The loader gives a mesh a normal slot only when the file has normals;
    // without one the game's normal pass has nowhere to write and the model
    // would be drawn unlit. One normal per vertex, so no vertex is split.
    std::vector<Vec3> normals = vertexNormals();
    x += "\n    MeshNormals {\n      ";
    appendInt(x, long(normals.size()));
    x += ";\n";
    appendVectors(x, "      ", normals);
    appendTriangles(x, "      ", faces);
    x += "    }\n";

    x += "\n    MeshTextureCoords {\n      ";
    appendInt(x, long(vertices.size()));
    x += ";\n";
    for (size_t i = 0; i < vertices.size(); ++i) {
        x += "      ";
        appendNumber(x, vertices[i].u);
        x += ';';
        appendNumber(x, vertices[i].v);
        x += i + 1 < vertices.size() ? ";,\n" : ";;\n";
    }
    x += "    }\n  }\n}\n";
    return x;
}

namespace {

struct ScreenVertex {
    float sx, sy, depth;
    Rgb colour;
    float u, v;
};

Rgb sampleTexture(const Image* tex, float u, float v)
{
    if (!tex)
        return {1, 1, 1};
    int w = tex->width(), h = tex->height();
    int x = int(std::floor(u * float(w))) % w, y = int(std::floor(v * float(h))) % h;
    if (x < 0)
        x += w;
    if (y < 0)
        y += h;
    return tex->at(x, y);
}

Rgb clamp01(Rgb c) { return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)}; }

} // namespace

void renderMesh(const Mesh& mesh, Image& target, std::vector<float>& depth, const Camera& camera, const Light& light,
                Vec3 at, const float rotation[9])
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* m = rotation ? rotation : identity;
    auto rotate = [m](Vec3 p) {
        return Vec3{m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                    m[6] * p.x + m[7] * p.y + m[8] * p.z};
    };
    int w = target.width(), h = target.height();
    if (depth.size() != size_t(w) * h)
        depth.assign(size_t(w) * h, 1e30f);

    std::vector<Vec3> normals = mesh.vertexNormals();

    float yScale = 1.0f / std::tan(camera.fovY / 2), xScale = yScale / camera.aspect;
    for (const Face& f : mesh.faces) {
        const Material& mat = mesh.materials[size_t(f.material)];
        ScreenVertex sv[3];
        int k = 0;
        for (int i : {f.a, f.b, f.c}) {
            const Vertex& vx = mesh.vertices[size_t(i)];
            Vec3 p = rotate(vx.p) + at;
            Vec3 n = normalised(rotate(normals[size_t(i)]));
            Vec3 l = normalised(light.position - p);
            float d = std::max(0.0f, dot(n, l)) * light.intensity;
            Rgb lit = mat.emissive + mat.diffuse * light.ambient + mat.diffuse * d;
            Vec3 v = p - camera.eye;
            float sx, sy;
            if (camera.orthographic) {
                sx = v.x / (camera.orthoHalfHeight * camera.aspect);
                sy = v.y / camera.orthoHalfHeight;
            } else {
                sx = v.x * xScale / v.z;
                sy = v.y * yScale / v.z;
            }
            sv[k++] = {(sx + 1) * 0.5f * float(w), (1 - sy) * 0.5f * float(h), v.z, clamp01(lit), vx.u, vx.v};
        }
        float area = (sv[1].sx - sv[0].sx) * (sv[2].sy - sv[0].sy) - (sv[2].sx - sv[0].sx) * (sv[1].sy - sv[0].sy);
        if (std::fabs(area) < 1e-9f)
            continue;
        int x0 = std::max(0, int(std::floor(std::min({sv[0].sx, sv[1].sx, sv[2].sx}))));
        int x1 = std::min(w - 1, int(std::ceil(std::max({sv[0].sx, sv[1].sx, sv[2].sx}))));
        int y0 = std::max(0, int(std::floor(std::min({sv[0].sy, sv[1].sy, sv[2].sy}))));
        int y1 = std::min(h - 1, int(std::ceil(std::max({sv[0].sy, sv[1].sy, sv[2].sy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float w0 = ((sv[1].sx - px) * (sv[2].sy - py) - (sv[2].sx - px) * (sv[1].sy - py)) / area;
                float w1 = ((sv[2].sx - px) * (sv[0].sy - py) - (sv[0].sx - px) * (sv[2].sy - py)) / area;
                float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                float z = w0 * sv[0].depth + w1 * sv[1].depth + w2 * sv[2].depth;
                float& zb = depth[size_t(y) * w + x];
                if (z >= zb)
                    continue;
                zb = z;
                Rgb c = sv[0].colour * w0 + sv[1].colour * w1 + sv[2].colour * w2;
                Rgb t = sampleTexture(mat.textureImage, w0 * sv[0].u + w1 * sv[1].u + w2 * sv[2].u,
                                      w0 * sv[0].v + w1 * sv[1].v + w2 * sv[2].v);
                target.at(x, y) = c * t;
            }
    }
}

} // namespace artgen
