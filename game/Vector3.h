// A position in world space: three single-precision floats, laid out as the
// platform's three-float vector so positions can be handed to it as they are.
#pragma once

struct Vector3 {
    float x;
    float y;
    float z;
};

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 must match the platform's three-float vector");
