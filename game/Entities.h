// The plain records of the world: collision spheres, ships and bullets.
#pragma once

#include "Vector3.h"

struct BoundingSphere {
    Vector3 centre;
    float radius;

    // Sets nothing: the owner gives the centre and radius before any test.
    BoundingSphere() {}

    void setCentre(Vector3 c);
    void setRadius(float r);
    // Touching spheres overlap; any NaN gives false.
    bool intersects(const BoundingSphere& other) const;
};

struct Fighter {
    BoundingSphere sphere;
    Vector3 position{0.0f, 0.0f, 0.0f};
    bool destroyed = false;
    int health = 100;
    int lives = 3;

    void reset(int newHealth, Vector3 newPosition, int newLives);
    void moveBy(float dx, float dy);
    Vector3 getPosition() const { return position; }
    float getX() const { return position.x; }
    float getY() const { return position.y; }
    int getHealth() const { return health; }
    void changeHealth(int delta) { health += delta; }
    int getLives() const { return lives; }
    void changeLives(int delta) { lives += delta; }
    bool isDestroyed() const { return destroyed; }
    void setDestroyed(bool value) { destroyed = value; }
};

struct Shot {
    Vector3 position;
    BoundingSphere sphere;
};
