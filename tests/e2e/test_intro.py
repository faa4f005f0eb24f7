# The intro screen of the built program: its picture fills the client area,
# and the dark-red "Press Enter" prompt blinks around (85, 525).
import os
import time

import korvane_e2e as k

PROMPT_COLOUR = (0xCC, 0x22, 0x22)
# The prompt is centred on x 85 with its top at y 525; its box with room.
PROMPT_BOX = (10, 518, 165, 560)


def prompt_pixels(image, intro):
    """Dark-red pixels in the prompt box that the picture itself does not have there."""
    x0, y0, x1, y1 = PROMPT_BOX
    points = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = image.px(x, y)
            if k.near(p, PROMPT_COLOUR, 40) and not k.near(p, intro.px(x, y), 40):
                points.append((x, y))
    return points


def matches_intro(image, intro):
    # The whole client but the prompt box.
    upper = k.mean_abs_diff(image, intro, 0, 0, k.CLIENT_W, PROMPT_BOX[1], step=3)
    right = k.mean_abs_diff(image, intro, PROMPT_BOX[2], PROMPT_BOX[1], k.CLIENT_W, k.CLIENT_H, step=3)
    return upper < 8 and right < 8


def intro_picture_and_blinking_prompt():
    intro = k.load_picture(os.path.join(k.source_data(), "intro.jpg"))
    k.check((intro.width, intro.height) == (k.CLIENT_W, k.CLIENT_H), "intro.jpg is not 744x575")
    with k.GameRun() as run:
        run.wait_window()
        run.wait_for("the intro picture", lambda image: matches_intro(image, intro))

        # Screenshots until both have been seen, however slowly the machine
        # draws.
        shown = hidden = None
        deadline = time.monotonic() + k.WAIT
        while time.monotonic() < deadline:
            image = run.client()
            points = prompt_pixels(image, intro)
            if len(points) >= 40:
                shown = (image, points)
            elif not points and k.mean_abs_diff(image, intro, *PROMPT_BOX, step=1) < 6:
                hidden = image
            if shown and hidden:
                break
        k.check(shown is not None, "the prompt never appeared")
        k.check(hidden is not None, "the prompt never disappeared")

        image, points = shown
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        centre = (min(xs) + max(xs)) / 2
        k.check(abs(centre - 85) <= 6, "prompt centred on x %.1f, not 85" % centre)
        k.check(525 <= min(ys) <= 535, "prompt's top row at y %d, not just below 525" % min(ys))
        k.check(k.mean_abs_diff(image, hidden, *PROMPT_BOX, step=1) > 3,
                "the two screenshots do not differ in the prompt area")
        k.check(run.process.poll() is None, "the program ended on the intro screen")


if __name__ == "__main__":
    k.main([("intro_picture_and_blinking_prompt", intro_picture_and_blinking_prompt)])
