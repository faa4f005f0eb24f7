# The desktop's scale on a 4K screen, as desktops publish it (Xft.dpi): the
# client area is that many times 744 x 575, the frame stretched to it
# smoothly, and the game sees nothing of it: what it draws, scaled back, is
# what it draws unscaled, and its keys play as before.
import korvane_e2e as k
from test_play import Screen

SCREEN_4K = "3840x2160x24"

# Xft.dpi and the client area on the screen; halves round up.
CASES = [("96", (744, 575)), ("144", (1116, 863)), ("192", (1488, 1150)),
         # fractional settings are read as numbers; below 100 % nothing shrinks
         ("120.0", (930, 719)), ("72", (744, 575))]


def uniform_blocks(image, x0, y0, x1, y1):
    """Share of the 2 x 2 blocks in the box whose four pixels are one colour:
    nearly all of them where a frame is doubled pixel by pixel."""
    same = n = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            n += 1
            p = image.px(x, y)
            if image.px(x + 1, y) == p and image.px(x, y + 1) == p and image.px(x + 1, y + 1) == p:
                same += 1
    return same / n


def intro_at(dpi, size):
    with k.own_x_server(SCREEN_4K, resources="Xft.dpi:\t%s\n" % dpi), k.GameRun(on_screen=size) as run:
        intro = run.wait_intro()
        on_screen = run.client_on_screen()
        run.key("Escape")
        k.check(run.wait_exit() == 0, "Escape on the intro: %s" % run.stderr())
        return intro, on_screen


def sizes_and_intro():
    unscaled, _ = intro_at("96", (744, 575))
    for dpi, size in CASES[1:]:
        intro, on_screen = intro_at(dpi, size)
        difference = k.mean_abs_diff(intro, unscaled, 0, 0, 744, 575)
        k.check(difference < 4, "at Xft.dpi %s the intro scaled back differs by %.1f" % (dpi, difference))
        if dpi == "192":
            blocky = uniform_blocks(on_screen, 200, 100, 1200, 900)
            k.check(blocky < 0.75, "%.0f%% of the doubled intro is 2 x 2 blocks: not smooth" % (100 * blocky))


def peak_megabytes(pid):
    with open("/proc/%d/status" % pid) as f:
        return int([line for line in f if line.startswith("VmHWM:")][0].split()[1]) // 1024


def keys_play_scaled():
    # And another client's resize changes neither the window nor what the
    # stretch allocates.
    for dpi, size in CASES[1:3]:
        keys_play_at(dpi, size)


def keys_play_at(dpi, size):
    screen = Screen()
    with k.own_x_server(SCREEN_4K, resources="Xft.dpi:\t%s\n" % dpi), k.GameRun(on_screen=size) as run:
        run.wait_intro()
        run.key("Return")
        run.wait_for("the play screen with three life icons", screen.shows_icons)
        right = k.project(4.56, -5.0)

        def at_right(image):
            found = screen.ship(image, right)
            return found is not None and abs(found[0][0] - right[0]) <= 25
        run.hold_until("Right", "the ship at the right bound while Right is held", at_right)

        # Asked and read back on one connection, so in that order.
        answer = k.xdotool("windowsize", run.window, "16000", "16000", "getwindowgeometry", run.window)
        k.check("%dx%d" % size in answer, "after another client's resize: %s" % " ".join(answer))

        def left_of_right(image):
            found = screen.ship(image, right)
            return found is None or found[0][0] < right[0] - 60
        run.hold_until("Left", "the ship moving left after the resize", left_of_right)
        peak = peak_megabytes(run.process.pid)
        k.check(peak < 400, "the game's memory peaked at %d MB" % peak)
        run.key("Escape")
        k.check(run.wait_exit() == 0, "Escape in play: %s" % run.stderr())


if __name__ == "__main__":
    k.main([("sizes_and_intro", sizes_and_intro), ("keys_play_scaled", keys_play_scaled)])
