// The program's entry: one game, run once.
#include <windows.h>

#include "game/Game.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int exitCode = 0;
    {
        Game game(instance);
        game.run();
        exitCode = game.exitCode;
    }
    return exitCode;
}
