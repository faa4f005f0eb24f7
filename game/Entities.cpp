#include "Entities.h"
void BoundingSphere::setCentre(Vector3 c) { centre = c; }
void BoundingSphere::setRadius(float r) { radius = r; }
bool BoundingSphere::intersects(const BoundingSphere&) const { return false; }
void Fighter::reset(int h, Vector3 p, int l) { health = h; position = p; lives = l; destroyed = false; }
void Fighter::moveBy(float dx, float dy) { position.x += dx; position.y += dy; }
