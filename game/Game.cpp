#include "Game.h"
unsigned char g_quitRequested = 0;
IDirect3DDevice8* g_device = nullptr;
void Game::run() {}
void Game::returnToIntro() {}
void Game::restartGame() {}
double Game::elapsedSeconds() { return 0.0; }
void Game::runPass() {}
void Game::countFrame() {}
