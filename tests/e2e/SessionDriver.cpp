// A whole session through every state in real passes of the game's loop:
// intro, play, ships lost, game over, Enter to continue, the countdown back
// to the intro, play again, Escape. The keys a player would press are made
// through the game's own operations, so no key events are needed; run from
// a folder holding Data/ on a display. Exits 1 on a state out of place.
#include <cstdio>
#include <cstdlib>

#include "game/Game.h"

namespace {

int failures = 0;

void expectState(const Game& game, GameState want, const char* where)
{
    if (game.state != want) {
        std::fprintf(stderr, "session: %s: state %d, expected %d\n", where, game.state, want);
        ++failures;
    }
}

void passes(Game& game, int n)
{
    for (int i = 0; i < n && !g_quitRequested; ++i)
        game.runPass();
}

// Four ships lost in turn, as health run out does it.
void loseEveryShip(Game& game)
{
    for (int ship = 0; ship < 4; ++ship) {
        expectState(game, Playing, "before a lost ship");
        game.player.health = 0;
        passes(game, 40);
    }
    expectState(game, GameOver, "after the last ship");
}

}  // namespace

int main()
{
    Game* game = new Game(GetModuleHandleA(nullptr));
    game->startUp();

    passes(*game, 150);
    expectState(*game, Intro, "start");
    game->state = Playing;  // Enter on the intro
    passes(*game, 400);
    loseEveryShip(*game);
    passes(*game, 100);
    expectState(*game, GameOver, "game over");
    game->restartGame();  // Enter on the game-over screen
    passes(*game, 200);
    loseEveryShip(*game);
    passes(*game, 620);
    expectState(*game, Intro, "after the countdown");
    game->state = Playing;  // Enter on the intro again
    passes(*game, 200);
    g_quitRequested = 1;  // Escape

    // The shutdown of run, then the game object's own end.
    game->shutDown();
    delete game;
    std::fprintf(stderr, "session: %s\n", failures ? "FAILED" : "every state visited");
    return failures ? 1 : 0;
}
