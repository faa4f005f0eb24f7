# The play screen of the built program, reached with Enter: background, ship,
# status texts and life icons in their places; held arrows move the ship,
# Space puts bullets above it, Escape ends the program with exit code 0.
import os

import korvane_e2e as k

HUD_BLUE = (0x32, 0x32, 0xFF)
FPS_RED = (0xFF, 0x32, 0x32)
ICON_XS = (625, 665, 705)
ICON_Y = 70


class Screen:
    """What the play screen should look like, from the art itself."""

    def __init__(self):
        data = k.source_data()
        self.background = k.Background(k.load_picture(os.path.join(data, "back.jpg")))
        self.icon = k.load_picture(os.path.join(data, "lives.jpg"))
        self.intro = k.load_picture(os.path.join(data, "intro.jpg"))
        # The icon's own pixels: its white surround is keyed away.
        self.icon_points = [(x, y) for y in range(self.icon.height) for x in range(self.icon.width)
                            if min(self.icon.px(x, y)) < 200]
        k.check(len(self.icon_points) > 50, "lives.jpg shows almost nothing but white")

    def icon_difference(self, image, left, top):
        total = 0
        for x, y in self.icon_points:
            p, q = image.px(left + x, top + y), self.icon.px(x, y)
            total += abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2])
        return total / (3 * len(self.icon_points))

    def shows_icons(self, image):
        return all(self.icon_difference(image, x, ICON_Y) < 30 for x in ICON_XS)

    def background_share(self, image, offset):
        """Share of sampled mid-screen pixels that are the background."""
        hits = n = 0
        for y in range(110, 450, 4):
            for x in range(0, k.CLIENT_W, 4):
                n += 1
                if k.near(image.px(x, y), self.background.expected(x, y, offset), 40):
                    hits += 1
        return hits / n

    def ship(self, image, around, reach=(90, 60), least=80):
        """Centroid and size of what is drawn over the background near a point."""
        offset = self.background.offset(image)
        cx, cy = around
        points = k.foreground_mask(image, self.background, offset, int(cx - reach[0]), int(cy - reach[1]),
                                   int(cx + reach[0]), int(cy + reach[1]))
        if len(points) < least:
            return None
        return k.centroid(points), len(points)


def text_centre(image, colour, x0, y0, x1, y1):
    box = k.colour_box(image, colour, 50, x0, y0, x1, y1)
    k.check(box is not None and box[4] >= 30, "no text in colour %s in (%d,%d)-(%d,%d)" % (colour, x0, y0, x1, y1))
    return (box[0] + box[2]) / 2, box[1]


def play_screen_keys_and_escape():
    screen = Screen()
    start = k.project(0.0, -5.0)
    with k.GameRun() as run:
        run.wait_window()
        run.wait_for("the intro screen", lambda image: k.mean_abs_diff(image, screen.intro, 0, 0, 744, 500, 4) < 8)
        run.key("Return")
        image = run.wait_for("the play screen with three life icons", screen.shows_icons)

        # Background: the picture scrolled to some offset fills the middle.
        offset = screen.background.offset(image)
        share = screen.background_share(image, offset)
        k.check(share > 0.85, "only %.0f%% of the middle is the background picture" % (100 * share))

        # The ship where the camera puts (0, -5, 0).
        found = screen.ship(image, start)
        k.check(found is not None, "nothing drawn near the ship's place %s" % (start,))
        (sx, sy), size = found
        k.check(abs(sx - start[0]) <= 20 and abs(sy - start[1]) <= 20,
                "ship drawn around (%.0f, %.0f), expected near (%.0f, %.0f)" % (sx, sy, *start))

        # Status texts: health and score centred on 680, FPS on 100.
        hx, htop = text_centre(image, HUD_BLUE, 540, 18, 744, 44)
        k.check(abs(hx - 680) <= 6, "health text centred on %.1f, not 680" % hx)
        k.check(20 <= htop <= 30, "health text's top at %d, not just below 20" % htop)
        scx, stop = text_centre(image, HUD_BLUE, 540, 46, 744, 70)
        k.check(abs(scx - 680) <= 6, "score text centred on %.1f, not 680" % scx)
        k.check(40 <= stop <= 50 and stop > htop + 14, "score text's top at %d, not 20 below health" % stop)
        fx, ftop = text_centre(image, FPS_RED, 0, 18, 260, 50)
        k.check(abs(fx - 100) <= 6, "FPS text centred on %.1f, not 100" % fx)
        k.check(20 <= ftop <= 30, "FPS text's top at %d" % ftop)

        # Space held: bullets stand in the column above the ship, one shot
        # every 24 passes, so two or more at a time once it has been held.
        def bullets_above(image):
            offset = screen.background.offset(image)
            column = k.foreground_mask(image, screen.background, offset, int(start[0]) - 12, 75,
                                       int(start[0]) + 12, int(start[1]) - 40)
            rows = sorted({y for _, y in column})
            clusters = sum(1 for a, b in zip([-100] + rows, rows) if b - a > 20)
            return len(column) >= 10 and clusters >= 2
        run.hold_until("space", "two bullets above the ship while Space is held", bullets_above)

        # Held arrows move the ship to the right bound, then the left one.
        right = k.project(4.56, -5.0)
        def at_right(image):
            found = screen.ship(image, right)
            return found is not None and abs(found[0][0] - right[0]) <= 25
        run.hold_until("Right", "the ship at the right bound, x %.0f, while Right is held" % right[0], at_right)
        left = k.project(-7.28, -5.0)
        def at_left(image):
            found = screen.ship(image, (left[0] + 40, left[1]))
            return found is not None and found[0][0] < 100
        image = run.hold_until("Left", "the ship at the left edge while Left is held", at_left)
        before_y = screen.ship(image, (left[0] + 40, left[1]))[0][1]
        # Left of every enemy's column and below the FPS text, so only the
        # ship is there, however far up it goes.
        def higher(image):
            found = screen.ship(image, (70, 313), reach=(70, 261), least=20)
            return found is not None and found[0][1] < before_y - 30
        run.hold_until("Up", "the ship higher while Up is held", higher)

        run.key("Escape")
        code = run.wait_exit()
        k.check(code == 0, "Escape in play ended with exit code %d: %s" % (code, run.stderr()))


if __name__ == "__main__":
    k.main([("play_screen_keys_and_escape", play_screen_keys_and_escape)])
