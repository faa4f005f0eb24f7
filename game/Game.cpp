// The game object's life: start-up, the main loop one pass at a time, the
// frames-per-second figure, the two resets and shutdown. No fixed time
// step: everything but the fps figure advances per pass, and the passes
// keep their pace (game/Pace.cpp).
#include "game/Game.h"

unsigned char g_quitRequested = 0;
IDirect3DDevice8* g_device = nullptr;

namespace {

const std::int64_t kFallbackFrequency = 1000;
const int kStartHealth = 100;
const int kStartLives = 3;
const Vector3 kResetPosition = {0.0f, -4.0f, 0.0f};

// Both resets: same player, empty field, fresh countdown; the score stays.
void resetTo(Game& game, GameState state)
{
    game.state = state;
    game.player.reset(kStartHealth, kResetPosition, kStartLives);
    game.enemies.clear();
    game.playerShots.clear();
    game.enemyShots.clear();
    game.gameOverCountdown = kGameOverFrames;
}

}  // namespace

void Game::run()
{
    startUp();
    while (g_quitRequested == 0)
        runPass();
    shutDown();
}

void Game::startUp()
{
    startClock();
    createWindow();
    createDevice();
    setupScene();
    startReplay();
    startPace();
}

// The device and the Direct3D object go before the window; the wrappers'
// own objects go later, with the game object.
void Game::shutDown()
{
    endReplay();
    endPace();
    if (g_device) {
        g_device->Release();
        g_device = nullptr;
    }
    if (direct3d) {
        direct3d->Release();
        direct3d = nullptr;
    }
    destroyWindow();
}

void Game::releaseAssets()
{
    gamepad.release();
    keyboard.release();
    livesImage.release();
    backgroundImage.release();
    introImage.release();
    spriteRenderer.release();
    textLabel.release();
    bulletModel.release();
    enemyModel.release();
    shipModel.release();
}

void Game::startClock()
{
    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    // A zero frequency would make every clock reading a division by zero,
    // so it takes the same fallback as a missing counter.
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        counterFrequency = kFallbackFrequency;
    else
        counterFrequency = frequency.QuadPart;
    startTime = 0.0f;
    startTime = static_cast<float>(elapsedSeconds());
}

double Game::elapsedSeconds()
{
    return static_cast<double>(counterNow()) / static_cast<double>(counterFrequency) - startTime;
}

// The wait comes between the frame's drawing and its present, so a frame
// is shown when its pass is due, however long it took to draw.
void Game::runPass()
{
    advancePass();
    drawFrame();
    waitForPass();
    presentFrame();
    endPass();
}

void Game::advancePass()
{
    // At most one message a pass keeps each pass short; a backlog drains
    // over the following passes.
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    handleInput();
    countFrame();
    if (state != Intro)
        updateWorld();
}

void Game::countFrame()
{
    ++frameCount;
    const double now = elapsedSeconds();
    const double elapsed = now - lastFpsTime;
    if (elapsed > fpsInterval) {
        fps = static_cast<float>(static_cast<double>(frameCount) / elapsed);
        lastFpsTime = static_cast<float>(now);
        frameCount = 0;
    }
}

void Game::returnToIntro()
{
    resetTo(*this, Intro);
}

void Game::restartGame()
{
    resetTo(*this, Playing);
}
