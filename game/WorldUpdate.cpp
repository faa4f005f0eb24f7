#include "Game.h"
void Game::updateWorld() {}
