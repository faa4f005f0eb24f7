#include "platform/Window.h"
#include "game/Game.h"
#include <cstdlib>
LRESULT CALLBACK windowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
void Game::createWindow() {}
BOOL Game::destroyWindow() { return TRUE; }
void Game::fatalError(const char*) { std::exit(5); }
