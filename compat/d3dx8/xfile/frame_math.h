// The arithmetic frames and vertex data need: 4x4 frame matrices, the
// matrix that carries normals through a frame, and colour packing.
#pragma once

#include "xfile_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xfile {

// Row-vector 4x4 matrix, translation in elements 12..14.
struct Matrix {
    float m[16];
    static Matrix identity()
    {
        Matrix r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }
    // this applied first, then b
    Matrix then(const Matrix& b) const
    {
        Matrix r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[i * 4 + k] * b.m[k * 4 + j];
                r.m[i * 4 + j] = s;
            }
        return r;
    }
    bool isIdentity() const
    {
        Matrix i = identity();
        return std::memcmp(m, i.m, sizeof m) == 0;
    }
};

// Normals go through the inverse transpose of a frame's 3x3 part: its
// cofactor matrix, whose rows are cross products of the other two rows,
// signed by the determinant (the scale goes with the normalising).
struct NormalMatrix {
    float r[3][3];
    static NormalMatrix of(const Matrix& f)
    {
        const float* m = f.m;
        const float a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
        NormalMatrix n{};
        for (int i = 0; i < 3; ++i) {
            const float* u = a[(i + 1) % 3];
            const float* v = a[(i + 2) % 3];
            n.r[i][0] = u[1] * v[2] - u[2] * v[1];
            n.r[i][1] = u[2] * v[0] - u[0] * v[2];
            n.r[i][2] = u[0] * v[1] - u[1] * v[0];
        }
        const float det = a[0][0] * n.r[0][0] + a[0][1] * n.r[0][1] + a[0][2] * n.r[0][2];
        if (det < 0)
            for (auto& row : n.r)
                for (float& x : row)
                    x = -x;
        return n;
    }
    Float3 apply(float x, float y, float z) const
    {
        return {x * r[0][0] + y * r[1][0] + z * r[2][0], x * r[0][1] + y * r[1][1] + z * r[2][1],
                x * r[0][2] + y * r[1][2] + z * r[2][2]};
    }
};

inline Float3 normalized(Float3 v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0.0f && std::isfinite(len))
        return {v.x / len, v.y / len, v.z / len};
    return {0.0f, 0.0f, 0.0f};
}

inline DWORD colorFrom(float r, float g, float b, float a)
{
    auto c = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return DWORD(v * 255.0f + 0.5f);
    };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace xfile
