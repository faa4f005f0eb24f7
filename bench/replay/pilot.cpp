// Plays the game by itself and records the run: the program that made the
// kept recording (bench/replay/minute.rec). It runs the real game on its
// window and device with KORVANE_RECORD set, and in place of the keyboard
// a pilot that looks at the game and holds the keys a player would: it
// flies at the lowest enemy to ram it, fires for a while, loses its ships,
// continues once after the game over, plays on and quits. Prints what
// happened, so a run with every event in it can be kept.
//   pilot FILE [firing passes]
#include <windows.h>
#include <dinput.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/Game.h"

namespace {

const int kMaxPasses = 7200;
const int kPassesBeforeContinue = 150;
const int kPassesAfterContinue = 900;

struct Events {
    int spawns = 0, hits = 0, rams = 0, lostShips = 0, gameOvers = 0, continues = 0;
};

class Pilot final : public IDirectInputDevice8A {
public:
    explicit Pilot(Game& game, int firingPasses) : m_game(game), m_firingPasses(firingPasses) {}
    Events events;
    int passes = 0;

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetDataFormat(LPCDIDATAFORMAT) override { return DI_OK; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    HRESULT Acquire() override { return DI_OK; }
    HRESULT Unacquire() override { return DI_OK; }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        BYTE* keys = static_cast<BYTE*>(data);
        std::memset(keys, 0, size);
        notice();
        ++passes;
        switch (m_game.state) {
        case Intro:
            press(keys, DIK_RETURN, passes % 8 < 3);
            break;
        case GameOver:
            ++m_overPasses;
            if (events.continues == 0 && m_overPasses > kPassesBeforeContinue && m_overPasses < kPassesBeforeContinue + 4) {
                press(keys, DIK_RETURN, true);
                ++events.continues;
                m_continuedAt = passes;
            }
            if (events.gameOvers > 1 && m_overPasses > 60)
                press(keys, DIK_ESCAPE, true);
            break;
        default:
            m_overPasses = 0;
            fly(keys);
            break;
        }
        if (passes >= kMaxPasses || (m_continuedAt && passes - m_continuedAt > kPassesAfterContinue))
            press(keys, DIK_ESCAPE, true);
        return DI_OK;
    }

private:
    static void press(BYTE* keys, int code, bool down)
    {
        if (down)
            keys[code] = 0x80;
    }

    // At the lowest enemy still in reach, as high as it can go; firing in
    // the first passes of play and after the continue, ramming between.
    void fly(BYTE* keys)
    {
        const Fighter& ship = m_game.player;
        float tx = 0.0f, ty = 3.0f;
        const Fighter* target = nullptr;
        for (const Fighter& enemy : m_game.enemies)
            if (enemy.getY() > ship.getY() - 0.5f && (!target || enemy.getY() < target->getY()))
                target = &enemy;
        if (target) {
            tx = target->getX();
            ty = target->getY() < 5.4f ? target->getY() : 5.4f;
        }
        press(keys, DIK_RIGHT, ship.getX() < tx - 0.05f);
        press(keys, DIK_LEFT, ship.getX() > tx + 0.05f);
        press(keys, DIK_UP, ship.getY() < ty - 0.05f);
        press(keys, DIK_DOWN, ship.getY() > ty + 0.05f);
        press(keys, DIK_SPACE, passes < m_firingPasses || m_continuedAt != 0);
    }

    // What changed since the last pass, told apart by the score's steps.
    void notice()
    {
        const Game& g = m_game;
        if (g.enemies.size() > m_enemies && g.state == Playing)
            events.spawns += static_cast<int>(g.enemies.size() - m_enemies);
        // Hits score 3 each and rams 5: the fewest rams that leave a whole
        // number of hits.
        const int gained = g.score - m_score;
        for (int rams = 0; gained > 0 && 5 * rams <= gained; ++rams)
            if ((gained - 5 * rams) % 3 == 0) {
                events.rams += rams;
                events.hits += (gained - 5 * rams) / 3;
                break;
            }
        if (g.player.lives < m_lives && g.state == Playing)
            ++events.lostShips;
        if (g.state == GameOver && m_state != GameOver) {
            ++events.gameOvers;
            ++events.lostShips;
        }
        m_enemies = g.enemies.size();
        m_score = g.score;
        m_lives = g.player.lives;
        m_state = g.state;
    }

    Game& m_game;
    int m_firingPasses;
    int m_overPasses = 0;
    int m_continuedAt = 0;
    std::size_t m_enemies = 0;
    int m_score = 0;
    int m_lives = 3;
    GameState m_state = Intro;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pilot FILE [firing passes]\n");
        return 2;
    }
    setenv(kRecordSetting, argv[1], 1);
    setenv("KORVANE_PACE_HZ", "0", 1);
    setenv("COMPAT_UNATTENDED", "1", 1);
    Game* game = new Game(GetModuleHandleA(nullptr));
    game->startUp();
    Pilot pilot(*game, argc > 2 ? std::atoi(argv[2]) : 1200);
    IDirectInputDevice8A* keyboard = game->keyboard.inputDevice;
    game->keyboard.inputDevice = &pilot;
    while (g_quitRequested == 0)
        game->runPass();
    game->keyboard.inputDevice = keyboard;
    game->shutDown();
    delete game;
    const Events& e = pilot.events;
    std::printf("passes=%d spawns=%d hits=%d rams=%d lost_ships=%d game_overs=%d continues=%d\n", pilot.passes,
                e.spawns, e.hits, e.rams, e.lostShips, e.gameOvers, e.continues);
    return 0;
}
