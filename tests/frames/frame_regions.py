# The regions of the three fixed frames, each compared on its own: every
# text, the life icons, every model, and the rest of the frame. A whole-frame
# share hides a text drawn in another face (it is a few thousand pixels of
# 428,000); a region's share does not.
#
# Texts: the band of the font's 28-pixel cell under the text's top, across a
# window wide enough for the text in any face, compared on its ink alone
# (the pixels near the text's colour in either picture). Models and icons:
# boxes around where the game's camera and layout put them.
import math

TOLERANCE = 4
# The least share of a region's pixels within the tolerance. Models are lit
# per vertex by two implementations, and a few of their edge pixels land a
# level or two apart.
LEAST_SHARE = 0.995
LEAST_SHARE_OF_MODELS = 0.99
CELL = 28
WIDTH, HEIGHT = 744, 575

# name, top, centre, half width of the window, colour (0xRRGGBB)
STATUS = [("FPS text", 20, 100, 130, 0xFF3232), ("Health text", 20, 680, 100, 0x3232FF),
          ("Score text", 40, 680, 100, 0x3232FF)]
TEXTS = {
    "intro": [("Press Enter text", 525, 85, 85, 0xCC2222)],
    "play": STATUS,
    "gameover": STATUS + [("Continue text", 300, 307, 300, 0xFF1414), ("countdown text", 320, 320, 60, 0xFF1414)],
}

# The world the frame program draws (its setWorld): the ship, enemies and
# shots at these places; three life icons in play, none on game over. A
# model's box holds it whole with a margin; an icon's, its picture.
SHIP, ENEMIES, SHOTS = (-1.5, -4.0), [(-4.0, 3.5), (0.5, 2.0), (4.0, 4.5)], \
    [(-1.5, -1.0), (-1.5, 1.5), (0.5, -0.5), (4.0, 1.0)]
ICONS = {"intro": 0, "play": 3, "gameover": 0}


def screen(x, y):
    """Where the game's camera (eye at z = -15, 45 degrees, aspect 1.25) puts a point at z = 0."""
    ys = 1.0 / math.tan(0.7853982 / 2)
    xs = ys / 1.25
    return (x * xs / 15 + 1) * WIDTH / 2, (1 - y * ys / 15) * HEIGHT / 2


def box_around(x, y, half_width, half_height):
    sx, sy = screen(x, y)
    return (max(0, int(sx - half_width)), max(0, int(sy - half_height)),
            min(WIDTH, int(sx + half_width) + 1), min(HEIGHT, int(sy + half_height) + 1))


def regions(frame):
    """(name, box, colour or None) for each region of the frame; box = (left, top, right, bottom), exclusive."""
    out = []
    for name, top, centre, half, colour in TEXTS[frame]:
        out.append((name, (max(0, centre - half), top, min(WIDTH, centre + half), top + CELL), colour))
    if frame != "intro":
        out.append(("ship model", box_around(*SHIP, 40, 35), None))  # drawn on game over too
        for i, at in enumerate(ENEMIES):
            out.append(("enemy model %d" % (i + 1), box_around(*at, 40, 35), None))
        for i, at in enumerate(SHOTS):
            out.append(("shot model %d" % (i + 1), box_around(*at, 8, 14), None))
    for i in range(ICONS[frame]):
        out.append(("life icon %d" % (i + 1), (625 + 40 * i, 70, 625 + 40 * i + 32, 70 + 28), None))
    return out


def near(data, i, colour, reach=100):
    return (abs(data[i] - (colour >> 16 & 255)) <= reach and abs(data[i + 1] - (colour >> 8 & 255)) <= reach
            and abs(data[i + 2] - (colour & 255)) <= reach)


def differences(a, b):
    """The largest channel difference at each pixel."""
    return [max(abs(a.data[i] - b.data[i]), abs(a.data[i + 1] - b.data[i + 1]), abs(a.data[i + 2] - b.data[i + 2]))
            for i in range(0, len(a.data), 3)]


def least_share(name):
    return LEAST_SHARE_OF_MODELS if name.endswith(" model") or " model " in name else LEAST_SHARE


def compare_regions(frame, a, b):
    """(name, share within the tolerance, pixels counted) per region and for the rest."""
    d = differences(a, b)
    covered = bytearray(a.width * a.height)
    results = []
    for name, (left, top, right, bottom), colour in regions(frame):
        within = counted = 0
        for y in range(top, bottom):
            for x in range(left, right):
                p = y * a.width + x
                covered[p] = 1
                if colour is not None and not (near(a.data, 3 * p, colour) or near(b.data, 3 * p, colour)):
                    continue
                counted += 1
                within += d[p] <= TOLERANCE
        results.append((name, within / counted if counted else 0.0, counted))
    within = counted = 0
    for p in range(a.width * a.height):
        if not covered[p]:
            counted += 1
            within += d[p] <= TOLERANCE
    results.append(("the rest", within / counted if counted else 0.0, counted))
    return results
