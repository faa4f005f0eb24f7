// The overlap test of two collision spheres and the ship record's moves.
// Plain arithmetic on values; nothing here knows about the game's rules.
#include "Entities.h"

void BoundingSphere::setCentre(Vector3 c)
{
    centre = c;
}

void BoundingSphere::setRadius(float r)
{
    radius = r;
}

bool BoundingSphere::intersects(const BoundingSphere& other) const
{
    // The differences are float results; the radii's sum and the squares are
    // kept in double so that spheres which just touch still collide.
    const double dx = static_cast<float>(centre.x - other.centre.x);
    const double dy = static_cast<float>(centre.y - other.centre.y);
    const double dz = static_cast<float>(centre.z - other.centre.z);
    const double sum = static_cast<double>(radius) + static_cast<double>(other.radius);
    // Any NaN makes the comparison false.
    return sum * sum >= dx * dx + dy * dy + dz * dz;
}

void Fighter::reset(int newHealth, Vector3 newPosition, int newLives)
{
    health = newHealth;
    position = newPosition;
    lives = newLives;
    destroyed = false;
}

void Fighter::moveBy(float dx, float dy)
{
    position.x += dx;
    position.y += dy;
}
