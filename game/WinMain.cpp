// The program's entry: one game, run once.
#include <windows.h>

#include "game/Game.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    {
        Game game(instance);
        game.run();
    }
    return 0;
}
