#include "Game.h"
void Game::handleInput() {}
