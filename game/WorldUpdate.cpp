// One step of the world: spawn, move, fire, the three kinds of collision,
// the fire cooldown and the loss of a ship. Speeds and chances are per
// pass; the rand draws come in a fixed order so a seeded run replays.
#include "game/Game.h"

#include <cstdlib>

namespace {

const int kChanceModulus = 1000;
const int kChanceThreshold = 993;
const std::size_t kMaxEnemies = 5;
const int kSpawnColumns = 5;
const float kSpawnY = 10.0f;
const double kEnemyRadiusScale = 0.55;
const float kEnemyStep = 0.05f;
const double kEnemyLeavesBelow = -8.0;
const double kPlayerShotStep = 0.17;
const double kPlayerShotLeavesAbove = 10.0;
const double kEnemyShotStep = 0.12;
const double kEnemyShotLeavesBelow = -10.0;
const int kHitScore = 3;
const int kShotDamage = 3;
const int kRamDamage = 25;
const int kRamScore = 5;
const std::int32_t kCooldownEnd = 25;
const int kRespawnHealth = 100;
const Vector3 kRespawnPosition = {0.0f, -5.0f, 0.0f};

bool chanceHit()
{
    return std::rand() % kChanceModulus > kChanceThreshold;
}

}  // namespace

void Game::updateWorld()
{
    followPlayerMove();
    spawnEnemy();
    moveEnemies();
    hitEnemiesWithShots();
    movePlayerShots();
    moveEnemyShots();
    coolDownFire();
    ramEnemies();
    loseShip();
}

// The player's sphere follows the move the controls just made.
void Game::followPlayerMove()
{
    player.sphere.setCentre(player.getPosition());
}

// The chance is drawn even with the field full; the two position draws only
// for an enemy that is really added.
void Game::spawnEnemy()
{
    if (state != Playing || !chanceHit() || enemies.size() >= kMaxEnemies)
        return;
    enemies.emplace_back();
    Fighter& enemy = enemies.back();
    enemy.moveBy(static_cast<float>(std::rand() % kSpawnColumns), kSpawnY);
    if (std::rand() % 2 == 1)
        enemy.moveBy(-2.0f * enemy.getX(), 0.0f);
    enemy.sphere.setCentre(enemy.getPosition());
    enemy.sphere.setRadius(static_cast<float>(enemyModel.getBoundingRadius() * kEnemyRadiusScale));
}

// Enemies descend and may fire; one fire draw each, in list order.
void Game::moveEnemies()
{
    for (enemyCursor = enemies.begin(); enemyCursor != enemies.end();) {
        Fighter& enemy = *enemyCursor;
        enemy.moveBy(0.0f, -kEnemyStep);
        enemy.sphere.setCentre(enemy.getPosition());
        if (chanceHit()) {
            enemyShots.emplace_back();
            Shot& shot = enemyShots.back();
            shot.position = enemy.getPosition();
            shot.sphere.setCentre(shot.position);
            shot.sphere.setRadius(static_cast<float>(bulletModel.getBoundingRadius() * kShotRadiusScale));
        }
        if (enemy.getY() < kEnemyLeavesBelow) {
            enemyNext = enemies.erase(enemyCursor);
            enemyCursor = enemyNext;
        } else {
            ++enemyCursor;
        }
    }
}

// Player shots against enemies, before the shots move: a shot is used by the
// first enemy it overlaps, and every overlapping shot scores.
void Game::hitEnemiesWithShots()
{
    for (enemyCursor = enemies.begin(); enemyCursor != enemies.end();) {
        bool hit = false;
        for (playerShotCursor = playerShots.begin(); playerShotCursor != playerShots.end();) {
            if (playerShotCursor->sphere.intersects(enemyCursor->sphere)) {
                playerShotNext = playerShots.erase(playerShotCursor);
                playerShotCursor = playerShotNext;
                score += kHitScore;
                hit = true;
            } else {
                ++playerShotCursor;
            }
        }
        if (hit) {
            enemyNext = enemies.erase(enemyCursor);
            enemyCursor = enemyNext;
        } else {
            ++enemyCursor;
        }
    }
}

// Player shots rise and leave at the top.
void Game::movePlayerShots()
{
    for (playerShotCursor = playerShots.begin(); playerShotCursor != playerShots.end();) {
        Shot& shot = *playerShotCursor;
        shot.position.y = static_cast<float>(shot.position.y + kPlayerShotStep);
        shot.sphere.setCentre(shot.position);
        if (shot.position.y > kPlayerShotLeavesAbove) {
            playerShotNext = playerShots.erase(playerShotCursor);
            playerShotCursor = playerShotNext;
        } else {
            ++playerShotCursor;
        }
    }
}

// Enemy shots fall; a destroyed player soaks up every one of them.
void Game::moveEnemyShots()
{
    for (enemyShotCursor = enemyShots.begin(); enemyShotCursor != enemyShots.end();) {
        Shot& shot = *enemyShotCursor;
        shot.position.y = static_cast<float>(shot.position.y - kEnemyShotStep);
        shot.sphere.setCentre(shot.position);
        if (shot.sphere.intersects(player.sphere) || player.isDestroyed()) {
            enemyShotNext = enemyShots.erase(enemyShotCursor);
            enemyShotCursor = enemyShotNext;
            player.changeHealth(-kShotDamage);
        } else if (shot.position.y < kEnemyShotLeavesBelow) {
            enemyShotNext = enemyShots.erase(enemyShotCursor);
            enemyShotCursor = enemyShotNext;
        } else {
            ++enemyShotCursor;
        }
    }
}

// With the controls' start at 1, a held key fires once every 24 passes.
void Game::coolDownFire()
{
    if (fireCooldown > 0)
        ++fireCooldown;
    if (fireCooldown == kCooldownEnd)
        fireCooldown = 0;
}

// Every enemy that touches a live player counts.
void Game::ramEnemies()
{
    for (enemyCursor = enemies.begin(); enemyCursor != enemies.end();) {
        if (player.sphere.intersects(enemyCursor->sphere) && !player.isDestroyed()) {
            enemyNext = enemies.erase(enemyCursor);
            enemyCursor = enemyNext;
            player.changeHealth(-kRamDamage);
            score += kRamScore;
        } else {
            ++enemyCursor;
        }
    }
}

// On the health the enemy shots and the rams left.
void Game::loseShip()
{
    if (player.getHealth() <= 0 && player.getLives() == 0) {
        player.health = 0;
        state = GameOver;
        player.setDestroyed(true);
    } else if (player.getHealth() <= 0 && player.getLives() > 0) {
        player.changeLives(-1);
        player.reset(kRespawnHealth, kRespawnPosition, player.getLives());
    }
}
