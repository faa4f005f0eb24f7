// The player's controls: one keyboard snapshot per pass, polled, so a held
// key acts every pass. A failed read makes a pass without keys and asks for
// the keyboard again, so keys come back once the window is in front. The
// game controllers are folded into a snapshot that was read, as the keys
// they stand for, so the rules below know only keys.
#include "game/Controllers.h"
#include "game/Game.h"

namespace {

const DWORD kSnapshotSize = 256;
const BYTE kKeyDown = 0x80;
const float kMoveStep = 0.08f;
const double kRightBound = 4.55;
const double kLeftBound = -7.2;
const double kTopBound = 5.5;
const double kBottomBound = -5.5;

bool isDown(const BYTE* keys, int code)
{
    return (keys[code] & kKeyDown) != 0;
}

void press(BYTE* keys, int code)
{
    keys[code] |= kKeyDown;
}

}  // namespace

void foldGamepad(const XINPUT_GAMEPAD& pad, BYTE* keys)
{
    struct ButtonKey {
        WORD button;
        int key;
    };
    static const ButtonKey kButtonKeys[] = {
        {XINPUT_GAMEPAD_DPAD_UP, DIK_UP},     {XINPUT_GAMEPAD_DPAD_DOWN, DIK_DOWN},
        {XINPUT_GAMEPAD_DPAD_LEFT, DIK_LEFT}, {XINPUT_GAMEPAD_DPAD_RIGHT, DIK_RIGHT},
        {XINPUT_GAMEPAD_A, DIK_SPACE},        {XINPUT_GAMEPAD_START, DIK_RETURN},
        {XINPUT_GAMEPAD_BACK, DIK_ESCAPE},
    };
    for (const ButtonKey& b : kButtonKeys)
        if (pad.wButtons & b.button)
            press(keys, b.key);

    // The stick counts only beyond its rest noise, on each axis apart, so a
    // stick pushed along a diagonal holds two arrows as the d-pad does.
    const int deadZone = XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE;
    if (pad.sThumbLX > deadZone)
        press(keys, DIK_RIGHT);
    if (pad.sThumbLX < -deadZone)
        press(keys, DIK_LEFT);
    if (pad.sThumbLY > deadZone)
        press(keys, DIK_UP);
    if (pad.sThumbLY < -deadZone)
        press(keys, DIK_DOWN);
}

void Game::foldControllers(BYTE* keys)
{
    XINPUT_GAMEPAD pads[GamepadDevice::kSlots];
    const int count = gamepad.read(pads);
    for (int i = 0; i < count; ++i)
        foldGamepad(pads[i], keys);
}

bool Game::readKeyboard(BYTE* keys)
{
    // No keyboard at all reads like a failed snapshot: a pass without keys.
    IDirectInputDevice8A* device = keyboard.inputDevice;
    if (!device)
        return false;
    if (FAILED(device->GetDeviceState(kSnapshotSize, keys))) {
        // Lost with the foreground; this fails quietly until the window is
        // back in front, and the next pass reads again.
        device->Acquire();
        return false;
    }
    // Only into a snapshot that was read: a window out of the foreground
    // takes nothing from a controller either.
    foldControllers(keys);
    return true;
}

void Game::handleInput()
{
    // The one place the pass's keys are taken (game/Replay.cpp): from the
    // keyboard, or from the recording played back.
    BYTE keys[kSnapshotSize] = {};
    if (!takeKeys(keys))
        return;

    // The state is read once for the ship: Enter below may change it, and
    // the ship must not also move or fire in that pass.
    if (state == Playing) {
        // Bounds are tested before the move, so the ship ends just past them.
        if (isDown(keys, DIK_RIGHT) && player.getX() < kRightBound)
            player.moveBy(kMoveStep, 0.0f);
        if (isDown(keys, DIK_LEFT) && player.getX() > kLeftBound)
            player.moveBy(-kMoveStep, 0.0f);
        if (isDown(keys, DIK_UP) && player.getY() < kTopBound)
            player.moveBy(0.0f, kMoveStep);
        if (isDown(keys, DIK_DOWN) && player.getY() > kBottomBound)
            player.moveBy(0.0f, -kMoveStep);

        if (isDown(keys, DIK_SPACE) && fireCooldown == 0) {
            playerShots.emplace_back();
            Shot& shot = playerShots.back();
            shot.position = player.getPosition();
            shot.sphere.setCentre(player.getPosition());
            shot.sphere.setRadius(static_cast<float>(bulletModel.getBoundingRadius() * kShotRadiusScale));
            fireCooldown = 1;
        }
    }

    if (isDown(keys, DIK_RETURN) && state == Intro)
        state = Playing;
    // Read again after the line above: one press on the intro screen starts
    // play and never also restarts it.
    if (isDown(keys, DIK_RETURN) && state == GameOver)
        restartGame();

    if (isDown(keys, DIK_ESCAPE))
        g_quitRequested = 1;
}
