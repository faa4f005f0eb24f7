// One frame: the intro screen, or the play screen with its background,
// status texts, life icons, ships and bullets, and the game-over overlay.
// The blink, the scroll and the countdown advance once per drawn frame.
#include "game/Game.h"

#include <cstdio>

namespace {

const D3DCOLOR kClearColour = 0xFF000000;
const D3DCOLOR kPromptColour = 0xFFCC2222;
const D3DCOLOR kFpsColour = 0xFFFF3232;
const D3DCOLOR kStatusColour = 0xFF3232FF;
const D3DCOLOR kGameOverColour = 0xFFFF1414;

const float kBackgroundDrawLimit = -1000.0f;
const float kBackgroundWrapY = static_cast<float>(kWindowHeight); // past the bottom
const float kBackgroundRestartY = -1400.0f;
const int kBlinkCycle = 120;
const int kBlinkShown = 60;
const int kLifeIconSpacing = 40;

}  // namespace

void Game::renderFrame()
{
    drawFrame();
    presentFrame();
}

void Game::drawFrame()
{
    setCamera();
    g_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    if (FAILED(g_device->BeginScene()))
        return;
    if (state == Intro)
        renderIntro();
    else
        drawPlay();
    g_device->EndScene();
}

void Game::drawPlay()
{
    drawBackground();
    drawStatus();
    drawLives();
    drawShips();
    drawShots();
    if (state == GameOver)
        drawGameOver();
    resetWorldTransform();
}

// The background's two copies scroll down one after the other.
void Game::drawBackground()
{
    backgroundImage.scroll();
    spriteRenderer.begin();
    if (backgroundImage.getPositionY() > kBackgroundDrawLimit)
        spriteRenderer.draw(backgroundImage.getTexture(), backgroundImage.getScale(), backgroundImage.getPosition());
    if (backgroundImage.getSecondPositionY() > kBackgroundDrawLimit)
        spriteRenderer.draw(backgroundImage.getTexture(), backgroundImage.getScale(),
                            backgroundImage.getSecondPosition());
    // Wrapped after both draws: a copy that just passed the bottom is still
    // drawn there once.
    if (backgroundImage.getPositionY() > kBackgroundWrapY)
        backgroundImage.setPosition(0.0f, kBackgroundRestartY);
    if (backgroundImage.getSecondPositionY() > kBackgroundWrapY)
        backgroundImage.setSecondPosition(0.0f, kBackgroundRestartY);
    spriteRenderer.end();
}

void Game::drawStatus()
{
    char text[64];
    std::snprintf(text, sizeof(text), "FPS: %f", fps);
    textLabel.draw(text, 200.0f, 20.0f, kFpsColour);
    std::snprintf(text, sizeof(text), "Health: %d", player.getHealth());
    textLabel.draw(text, 1360.0f, 20.0f, kStatusColour);
    std::snprintf(text, sizeof(text), "Score: %d", score);
    textLabel.draw(text, 1360.0f, 40.0f, kStatusColour);
}

// Outside the sprite bracket: each icon brackets itself.
void Game::drawLives()
{
    const D3DXVECTOR2 iconOrigin = livesImage.getPosition();
    for (int i = 0; i < player.getLives(); ++i) {
        const D3DXVECTOR2 place(iconOrigin.x + static_cast<float>(kLifeIconSpacing * i), iconOrigin.y);
        spriteRenderer.draw(livesImage.getTexture(), livesImage.getScale(), place);
    }
}

void Game::drawShips()
{
    if (!player.isDestroyed()) {
        const Vector3 p = player.getPosition();
        shipModel.draw(g_device, p.x, p.y, p.z);
    }
    for (enemyCursor = enemies.begin(); enemyCursor != enemies.end(); ++enemyCursor) {
        const Vector3 p = enemyCursor->getPosition();
        enemyModel.draw(g_device, p.x, p.y, p.z);
    }
}

void Game::drawShots()
{
    for (playerShotCursor = playerShots.begin(); playerShotCursor != playerShots.end(); ++playerShotCursor)
        bulletModel.draw(g_device, playerShotCursor->position.x, playerShotCursor->position.y,
                         playerShotCursor->position.z);
    for (enemyShotCursor = enemyShots.begin(); enemyShotCursor != enemyShots.end(); ++enemyShotCursor)
        bulletModel.draw(g_device, enemyShotCursor->position.x, enemyShotCursor->position.y,
                         enemyShotCursor->position.z);
}

// The countdown runs once per drawn frame, and its end goes back to the intro.
void Game::drawGameOver()
{
    --gameOverCountdown;
    // A font made and released every game-over frame; the font layer shares
    // its glyphs, so this costs next to nothing.
    TextLabel overlay;
    overlay.create(g_device);
    overlay.draw("Continue = Enter~~~Exit = Esc", 615.0f, 300.0f, kGameOverColour);
    char countdown[16];
    std::snprintf(countdown, sizeof(countdown), "%d", gameOverCountdown);
    overlay.draw(countdown, 640.0f, 320.0f, kGameOverColour);
    if (gameOverCountdown == 0) {
        gameOverCountdown = kGameOverFrames;
        returnToIntro();
    }
}

// The play screen ends with the world transform at the identity.
void Game::resetWorldTransform()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    g_device->SetTransform(D3DTS_WORLD, &identity);
}

void Game::presentFrame()
{
    g_device->Present(nullptr, nullptr, nullptr, nullptr);
    g_device->SetTexture(0, nullptr);
}

void Game::renderIntro()
{
    spriteRenderer.begin();
    spriteRenderer.draw(introImage.getTexture(), introImage.getScale(), introImage.getPosition());
    spriteRenderer.end();

    textLabel.addToCounter(1);
    if (textLabel.addToCounter(0) < kBlinkShown)
        textLabel.draw("Press Enter", 170.0f, 525.0f, kPromptColour);
    if (textLabel.addToCounter(0) == kBlinkCycle)
        textLabel.addToCounter(-textLabel.addToCounter(0));
}
