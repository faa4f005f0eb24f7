#!/usr/bin/env python3
# The scripted session's waits for what the game's window shows, so that each
# step follows the game rather than a guess of how long it takes:
#   wait-screen.py intro WINDOW PID        until the intro picture is on it
#   wait-screen.py past-intro WINDOW PID   until it is not
# Exits 0 then, 1 if PID ends first or after KORVANE_E2E_WAIT seconds (90).
import os
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import korvane_e2e as k  # noqa: E402
import test_intro  # noqa: E402


def main():
    what, window, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    want_intro = {"intro": True, "past-intro": False}[what]
    intro = k.load_picture(os.path.join(ROOT, "Data", "intro.jpg"))
    geometry = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], stdout=subprocess.PIPE, text=True).stdout.split())
    x, y = int(geometry["X"]), int(geometry["Y"])
    deadline = time.monotonic() + k.WAIT
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            sys.exit("wait-screen: the game ended before its window showed %s" % what)
        image = k.screenshot().crop(x, y, k.CLIENT_W, k.CLIENT_H)
        if test_intro.matches_intro(image, intro) == want_intro:
            return
        time.sleep(0.1)
    sys.exit("wait-screen: the window never showed %s" % what)


if __name__ == "__main__":
    main()
