// The multimedia timer's period calls, the part of the platform's timer
// services the game uses. Implemented in compat/win32, where Sleep is as
// fine as the system clock whatever the period, so a period changes nothing.
#pragma once

#include <windows.h>

typedef UINT MMRESULT;

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97

// A period from 1 ms to 1000000 ms (the timer's range) is taken; any other
// gives TIMERR_NOCANDO.
MMRESULT WINAPI timeBeginPeriod(UINT period);
MMRESULT WINAPI timeEndPeriod(UINT period);
