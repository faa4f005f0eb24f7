// The overlap test of two spheres and the ship record's operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/Entities.h"

namespace {

BoundingSphere sphere(float x, float y, float z, float radius)
{
    BoundingSphere s;
    s.setCentre({x, y, z});
    s.setRadius(radius);
    return s;
}

struct OverlapCase {
    const char* name;
    BoundingSphere a;
    BoundingSphere b;
    bool overlaps;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BoundingSphereTest, OverlapCases)
{
    const OverlapCase cases[] = {
        {"touching: distance 5, radii 2 + 3", sphere(0, 0, 0, 2), sphere(3, 4, 0, 3), true},
        {"a little further apart", sphere(0, 0, 0, 2), sphere(3, 4.001f, 0, 3), false},
        {"same centre, no radius", sphere(1, 2, 3, 0), sphere(1, 2, 3, 0), true},
        {"same centre, unequal radii", sphere(-4, 1, 0, 0.1f), sphere(-4, 1, 0, 5), true},
        {"apart in z alone", sphere(1, 1, 0, 1), sphere(1, 1, 2.5f, 1), false},
        {"touching in z alone", sphere(1, 1, 0, 1), sphere(1, 1, 2, 1), true},
        // 1 + 2^-24 rounds to 1 in float; the squared distance here lies
        // between 1 and the unrounded sum's square.
        {"sum of radii not rounded", sphere(0, 0, 0, 1), sphere(0.6f, 0.8f, 0, std::ldexp(1.0f, -24)), true},
        // 2^24 + 0.5 rounds to 2^24 in float, within the sum 2^24 + 0.25.
        {"difference rounded to float", sphere(16777216.0f, 0, 0, 16777216.0f), sphere(-0.5f, 0, 0, 0.25f), true},
        {"NaN in a centre", sphere(kNaN, 0, 0, 1), sphere(0, 0, 0, 1), false},
        {"NaN radius", sphere(0, 0, 0, kNaN), sphere(0, 0, 0, 1), false},
        {"infinite radius at an infinite centre", sphere(INFINITY, 0, 0, INFINITY), sphere(INFINITY, 0, 0, 1), false},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.overlaps) << c.name;
        EXPECT_EQ(c.b.intersects(c.a), c.overlaps) << c.name << " (reversed)";
    }
}

TEST(FighterTest, DefaultsAndOperations)
{
    Fighter ship;
    EXPECT_EQ(ship.getX(), 0.0f);
    EXPECT_EQ(ship.getY(), 0.0f);
    EXPECT_EQ(ship.getPosition().z, 0.0f);
    EXPECT_EQ(ship.getHealth(), 100);
    EXPECT_EQ(ship.getLives(), 3);
    EXPECT_FALSE(ship.isDestroyed());

    ship.moveBy(0.0f, -5.0f);
    EXPECT_EQ(ship.getX(), 0.0f);
    EXPECT_EQ(ship.getY(), -5.0f);

    // Nothing clamps health.
    ship.reset(10, ship.getPosition(), 3);
    ship.changeHealth(-25);
    EXPECT_EQ(ship.getHealth(), -15);

    // reset clears destroyed and leaves the sphere as it was.
    ship.sphere.setCentre({7.0f, 8.0f, 9.0f});
    ship.sphere.setRadius(1.25f);
    ship.setDestroyed(true);
    ship.reset(100, {0.0f, -4.0f, 0.0f}, 2);
    EXPECT_FALSE(ship.isDestroyed());
    EXPECT_EQ(ship.getHealth(), 100);
    EXPECT_EQ(ship.getLives(), 2);
    EXPECT_EQ(ship.getY(), -4.0f);
    EXPECT_EQ(ship.sphere.centre.x, 7.0f);
    EXPECT_EQ(ship.sphere.centre.y, 8.0f);
    EXPECT_EQ(ship.sphere.centre.z, 9.0f);
    EXPECT_EQ(ship.sphere.radius, 1.25f);
}

}  // namespace
