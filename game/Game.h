// The one object that holds the whole game: its state, score and timing,
// the player and the entity lists, and every platform wrapper.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <list>

#include "game/Entities.h"
#include "game/Globals.h"
#include "game/Pace.h"
#include "game/Replay.h"
#include "game/Rules.h"
#include "graphics/MeshModel.h"
#include "graphics/SpriteImage.h"
#include "graphics/SpriteRenderer.h"
#include "graphics/TextLabel.h"
#include "platform/GamepadDevice.h"
#include "platform/KeyboardDevice.h"

enum GameState : std::int32_t {
    Intro = 0,
    Playing = 1,
    GameOver = 2,
};

class Game {
public:
    std::int32_t gameOverCountdown = kGameOverFrames;
    float startTime = 0.0f;
    std::int64_t counterFrequency = 0;
    float lastFpsTime = 0.0f;
    float fpsInterval = 0.5f;
    std::uint32_t frameCount = 0;
    float fps = 0.0f;
    HWND window = nullptr;
    IDirect3D8* direct3d = nullptr;
    KeyboardDevice keyboard;
    GamepadDevice gamepad;
    TextLabel textLabel;
    SpriteRenderer spriteRenderer;
    SpriteImage introImage;
    SpriteImage backgroundImage;
    SpriteImage livesImage;
    // Given by createDevice and setupScene; a defined value until then.
    GameState state = Intro;
    MeshModel shipModel;
    MeshModel enemyModel;
    MeshModel bulletModel;
    Fighter player;
    std::list<Shot> playerShots;
    std::list<Shot>::iterator playerShotCursor;
    std::list<Shot>::iterator playerShotNext;
    std::int32_t fireCooldown = 0;
    std::list<Fighter> enemies;
    std::list<Fighter>::iterator enemyCursor;
    std::list<Fighter>::iterator enemyNext;
    std::list<Shot> enemyShots;
    std::list<Shot>::iterator enemyShotCursor;
    std::list<Shot>::iterator enemyShotNext;
    HINSTANCE instance = nullptr;
    D3DLIGHT8 light;
    std::int32_t score = 0;
    // When the next pass is due; set by startPace.
    PassSchedule pace;
    bool timerPeriodSet = false;
    // The run being recorded or played back, if either is asked for.
    ReplaySession replay;
    // What the program ends with: 0, or 3 for a replay out of step.
    int exitCode = 0;

    explicit Game(HINSTANCE instanceHandle) : instance(instanceHandle) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // game/Game.cpp
    void run();
    void returnToIntro();
    void restartGame();
    double elapsedSeconds();
    // run is startUp, the loop of runPass while no quit is asked, shutDown.
    void startUp();
    void shutDown();
    // Every asset and the keyboard let go, last made first. Resources hold
    // their device, so the fatal path does this before shutDown: otherwise
    // the device would outlive its window and still be alive at exit.
    void releaseAssets();
    // The clock's frequency and start time, the first steps of startUp.
    void startClock();
    // One pass of the main loop: advancePass, drawFrame, waitForPass, presentFrame.
    void runPass();
    // A pass up to its frame: one message, controls, count, world update.
    // Needs no device, so it can run headless.
    void advancePass();
    // The pass count and the frames-per-second figure.
    void countFrame();

    // game/Pace.cpp
    // The pace from its setting, and the timer period it needs; the last
    // step of startUp. endPace gives the period back, first in shutDown.
    void startPace();
    void endPace();
    // Sleeps until the next pass is due and gives the counter reading it
    // was due at; unpaced, gives the reading now at once.
    std::int64_t waitForPass();
    std::int64_t counterNow();

    // game/Replay.cpp
    // Seeds the dice: from the clock, or from the recording to play back;
    // opens the recording to write. In startUp, after the scene.
    void startReplay();
    // The snapshot the controls act on this pass, false for none.
    bool takeKeys(BYTE* keys);
    // After each pass: a second's piece written, a second's digest checked.
    void endPass();
    // The recording's end written, the playback's closing line; in shutDown.
    void endReplay();
    void writePiece(bool end);
    void stopRecording(const char* why);
    void checkReplay();

    // game/WorldUpdate.cpp
    void updateWorld();

    // game/Controls.cpp
    void handleInput();
    // The keyboard's snapshot, false when it could not be read; what the
    // controls fold into it goes here too, since a recording keeps what
    // this gives.
    bool readKeyboard(BYTE* keys);
    // The connected controllers' buttons and stick, as keys, into a keyboard
    // snapshot just read (foldGamepad for each).
    void foldControllers(BYTE* keys);

    // platform/Window.cpp
    void createWindow();
    BOOL destroyWindow();
    [[noreturn]] void fatalError(const char* message);

    // graphics/DeviceSetup.cpp
    void createDevice();
    void setupScene();
    // The view from the fixed camera; set-up and every frame set it.
    void setCamera();

    // graphics/FrameRenderer.cpp
    // drawFrame, then presentFrame. The loop waits for the pass's due time
    // between the two, so the frame is drawn while it waits.
    void renderFrame();
    // The frame's scene, up to EndScene, with what each drawn frame counts.
    void drawFrame();
    // Present, and stage 0 left with no texture.
    void presentFrame();
    void renderIntro();

private:
    // updateWorld's steps, in the order it takes them (game/WorldUpdate.cpp).
    void followPlayerMove();
    void spawnEnemy();
    void moveEnemies();
    void hitEnemiesWithShots();
    void movePlayerShots();
    void moveEnemyShots();
    void coolDownFire();
    void ramEnemies();
    void loseShip();

    // drawFrame's play screen, in the order it draws (graphics/FrameRenderer.cpp).
    void drawPlay();
    void drawBackground();
    void drawStatus();
    void drawLives();
    void drawShips();
    void drawShots();
    void drawGameOver();
    void resetWorldTransform();
};
