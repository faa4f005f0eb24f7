# The game's pace at its default rate, 60 passes a second: in play, as the
# background's scroll on the built program's screen shows it (0.35 pixels a
# pass), and through the pace program (tests/pace): passes a second and the
# intervals between presents, and the game-over countdown's 600 frames
# lasting 10 s. A sound schedule is never faster than its rate, but a
# machine loaded to the hilt can stall it, and after a stall the schedule
# starts again rather than rush: the pace program counts the time stalls
# cost and the checks take it off; on the screen, where stalls cannot be
# seen, the rate has room below. A game several times too fast, or a timer
# too coarse for a pass (30-odd passes a second), fails either way.
import os
import subprocess
import time

import korvane_e2e as k

RATE = 60.0
SCROLL_PER_PASS = 0.35
# From screenshots, and from the pace program's count with stalls taken off.
SCREEN_RATES = (RATE * 0.7, RATE * 1.05)
COUNTED_RATES = (RATE * 0.98, RATE * 1.02)
COUNTDOWN_SECONDS, COUNTDOWN_TOLERANCE = 10.0, 0.3
# Between screenshots of the scroll: they cost a few hundredths of a second
# of processor time each.
SHOT_GAP = 0.2
# Stalled for more than this share of its time, a run says little of the pace.
MOST_STALLED = 0.5


def check_rate(rate, rates, what):
    k.check(rates[0] <= rate <= rates[1], "%s: %.2f passes a second, not %.0f (%.1f to %.1f taken)"
            % (what, rate, RATE, rates[0], rates[1]))


def stall_seconds(f, length):
    seconds = float(f["stall_seconds"])
    k.check(seconds <= MOST_STALLED * length, "the machine stalled the game %s times for %.2f s of %.2f: %s"
            % (f["stalls"], seconds, length, f))
    return seconds


def default_pace():
    """The tests run unpaced unless they measure the pace: these do."""
    os.environ.pop("KORVANE_PACE_HZ", None)


def pace_command(*args):
    """The pace program; the Windows tests put Wine in front of it."""
    program = os.environ.get("KORVANE_PACE_RUN")
    k.check(program and os.path.exists(program), "KORVANE_PACE_RUN does not name the pace program")
    return [program, *args]


def pace_run(*args):
    """The pace program's figures, run in a scratch folder with Data/."""
    default_pace()
    with k.GameRun(command=pace_command(*args)) as run:
        code = run.wait_exit()
        k.check(code == 0, "the pace program ended with exit code %d: %s" % (code, run.stderr()))
        return dict(word.split("=", 1) for word in run.stdout().split() if "=" in word)


class StarField:
    """Where the background picture lies on a screenshot, from its stars: each
    bright screen pixel votes for the offsets at which a star of the picture
    in its column would be there. Ships, shots and texts only add votes
    spread over many offsets."""

    BRIGHT = 110

    def __init__(self, picture):
        self.height = picture.height
        self.columns = {}
        for y in range(picture.height):
            for x in range(picture.width):
                if max(picture.px(x, y)) >= self.BRIGHT:
                    self.columns.setdefault(x, []).append(y)

    def offset(self, screen, rows=range(80, 460)):
        votes = [0] * self.height
        for y in rows:
            for x in range(screen.width):
                if max(screen.px(x, y)) >= self.BRIGHT:
                    for star in self.columns.get(x, ()):
                        votes[(y - star) % self.height] += 1
        # A star drawn between two rows lights both: neighbours count.
        return max(range(self.height), key=lambda o: votes[o - 1] + 2 * votes[o] + votes[(o + 1) % self.height])


def slope(points):
    """Theil-Sen: the median of the slopes between every two points, which a
    few wrong readings do not move."""
    slopes = sorted((b[1] - a[1]) / (b[0] - a[0]) for i, a in enumerate(points) for b in points[i + 1:]
                    if b[0] > a[0])
    return slopes[len(slopes) // 2]


def play_screen_scrolls_at_the_pace():
    import test_play
    screen = test_play.Screen()
    stars = StarField(screen.background.picture)
    default_pace()
    with k.GameRun() as run:
        run.wait_window()
        run.wait_for("the intro screen", lambda image: k.mean_abs_diff(image, screen.intro, 0, 0, 744, 500, 4) < 8)
        run.key("Return")
        run.wait_for("the play screen with three life icons", screen.shows_icons)
        # Screenshots only while it plays, a fifth of a second apart, and the
        # stars read from them afterwards: reading them takes a processor's
        # worth of time, which on a small machine would be taken from the game.
        # Each step is a few pixels at the pace; even ten times faster it is
        # well under half the picture, so the steps unwrap.
        shots = []
        start = time.monotonic()
        while time.monotonic() - start < 5.0 or len(shots) < 10:
            before = time.monotonic()
            image = run.client()
            shots.append(((before + time.monotonic()) / 2 - start, image))
            time.sleep(SHOT_GAP)
        run.key("Escape")
        code = run.wait_exit()
        k.check(code == 0, "Escape ended with exit code %d: %s" % (code, run.stderr()))
        samples, moved, last = [], 0, None
        for at, image in shots:
            offset = stars.offset(image)
            if last is not None:
                moved += (offset - last + stars.height // 2) % stars.height - stars.height // 2
            last = offset
            samples.append((at, moved))
        rate = slope(samples) / SCROLL_PER_PASS
        print("     background scroll: %.2f passes a second" % rate, flush=True)
        check_rate(rate, SCREEN_RATES, "the background's scroll (%s)"
                   % ", ".join("%.2f s %d px" % p for p in samples))


def passes_keep_the_pace():
    f = pace_run("play", "5")
    stalled = stall_seconds(f, float(f["seconds"]))
    rate = (int(f["passes"]) - 1) / (float(f["seconds"]) - stalled)
    median = float(f["interval_median_ms"])
    print("     %.2f passes a second (%.2f s of %s stalls off), presents %.2f ms apart (median), %s ms (99th "
          "percentile)" % (rate, stalled, f["stalls"], median, f["interval_p99_ms"]), flush=True)
    check_rate(rate, COUNTED_RATES, "play, counted at each present (%s)" % f)
    k.check(abs(median - 1000.0 / RATE) <= 1.0, "presents %.2f ms apart (median), not %.2f: %s"
            % (median, 1000.0 / RATE, f))


def countdown_lasts_ten_seconds():
    f = pace_run("countdown")
    stalled = stall_seconds(f, float(f["countdown_seconds"]))
    seconds = float(f["countdown_seconds"]) - stalled
    print("     countdown: %s frames in %.3f s (%.2f s of %s stalls off; update and draw %s ms p99)"
          % (f["countdown_frames"], seconds, stalled, f["stalls"], f["draw_p99_ms"]), flush=True)
    k.check(int(f["countdown_frames"]) == 600, "the countdown drew %s frames, not 600" % f["countdown_frames"])
    k.check(abs(seconds - COUNTDOWN_SECONDS) <= COUNTDOWN_TOLERANCE,
            "the game-over countdown lasted %.3f s, not %.0f +- %.1f" % (seconds, COUNTDOWN_SECONDS,
                                                                      COUNTDOWN_TOLERANCE))


CASES = [("play_screen_scrolls_at_the_pace", play_screen_scrolls_at_the_pace),
         ("passes_keep_the_pace", passes_keep_the_pace),
         ("countdown_lasts_ten_seconds", countdown_lasts_ten_seconds)]

if __name__ == "__main__":
    k.main(CASES)
