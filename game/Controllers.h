// A game controller as the keys the controls already know: the d-pad and the
// left stick are the arrows, A is Space, Start is Enter, Back is Escape.
#pragma once

#include <windows.h>
#include <xinput.h>

// Sets (never clears) the keys the pad holds in a 256-byte keyboard snapshot
// indexed by DirectInput key code; the stick counts past the platform's
// documented dead zone, about a quarter of its throw.
void foldGamepad(const XINPUT_GAMEPAD& pad, BYTE* keys);
