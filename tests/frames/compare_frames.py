# The same fixed frames drawn by the frame program on the stand-in and under
# Wine, compared pixel by pixel. Writes both pictures and a difference picture
# per frame in KORVANE_FRAMES_OUT, prints the share of pixels within the
# tolerance and the largest difference, and fails a frame when fewer than
# 99.5 % of its pixels are within 4 of each other in every channel.
#
# Each side's picture is what its device's GetFrontBuffer gave. Under Wine on
# Xvfb that call gives an all-black desktop (its copy of the screen does not
# see what GL drew in the window), so there the frame program holds each
# frame on the screen and the test takes the X server's picture of the
# client area instead; the black read-back is reported, not compared.
import os
import shutil
import subprocess
import sys
import tempfile
import time

import korvane_e2e as k
import wine_e2e as w

FRAMES = ["intro", "play", "gameover"]
TOLERANCE = 4
LEAST_SHARE = 0.995


def take_held_frames(process, folder, out, side):
    """The X server's picture of the client area of each held frame."""
    window = None
    for name in FRAMES:
        shown = os.path.join(folder, "frame_%s.shown" % name)
        deadline = time.monotonic() + k.WAIT
        while not os.path.exists(shown):
            k.check(process.poll() is None, "the %s frame program ended (exit %s) before showing %s"
                    % (side, process.returncode, name))
            k.check(time.monotonic() < deadline, "the %s frame program never showed %s" % (side, name))
            time.sleep(0.05)
        if window is None:
            ids = k.xdotool("search", "--onlyvisible", "--name", "^%s$" % k.TITLE)
            k.check(ids, "no window titled %r on the screen" % k.TITLE)
            geometry = dict(line.split("=", 1) for line in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", ids[0]], stdout=subprocess.PIPE, text=True).stdout.split())
            window = int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        k.save_png(k.screenshot().crop(*window), os.path.join(out, "%s_%s_screen.png" % (side, name)))
        open(os.path.join(folder, "frame_%s.taken" % name), "wb").close()


def draw(command, env, out, side, hold=False):
    folder = tempfile.mkdtemp(prefix="korvane-frames-")
    try:
        shutil.copytree(k.source_data(), os.path.join(folder, "Data"))
        if hold:
            env = dict(env, KORVANE_FRAMES_HOLD="1")
        log_path = os.path.join(folder, "log.txt")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT)
            try:
                if hold:
                    take_held_frames(process, folder, out, side)
                code = process.wait(timeout=k.WAIT)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        with open(log_path, "r", errors="replace") as log:
            text = log.read()
        for line in text.splitlines():
            if line.startswith("frame_shots:"):
                print("     %s: %s" % (side, line), flush=True)
        k.check(code == 0, "the %s frame program ended with %d: %s" % (side, code, text))
        for name in FRAMES:
            path = os.path.join(folder, "frame_%s.png" % name)
            k.check(os.path.exists(path), "the %s frame program wrote no frame_%s.png" % (side, name))
            shutil.copy(path, os.path.join(out, "%s_%s.png" % (side, name)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def all_black(image):
    return not any(image.data)


def compare(a, b):
    """Share of pixels within the tolerance, the largest channel difference,
    and a picture of the differences (grey: the difference times 8; red:
    beyond the tolerance)."""
    k.check((a.width, a.height) == (b.width, b.height),
            "sizes differ: %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    within, largest = 0, 0
    diff = bytearray(len(a.data))
    for i in range(0, len(a.data), 3):
        d = max(abs(a.data[i] - b.data[i]), abs(a.data[i + 1] - b.data[i + 1]), abs(a.data[i + 2] - b.data[i + 2]))
        largest = max(largest, d)
        if d <= TOLERANCE:
            within += 1
            diff[i] = diff[i + 1] = diff[i + 2] = min(255, d * 8)
        else:
            diff[i] = 255
    return within / (a.width * a.height), largest, k.Image(a.width, a.height, bytes(diff))


def frames_compared():
    out = os.environ.get("KORVANE_FRAMES_OUT")
    k.check(out, "KORVANE_FRAMES_OUT names no folder")
    os.makedirs(out, exist_ok=True)
    linux, windows = os.environ.get("KORVANE_FRAMES_LINUX"), os.environ.get("KORVANE_FRAMES_WINDOWS")
    k.check(linux and os.path.exists(linux), "KORVANE_FRAMES_LINUX does not name the Linux frame program")
    k.check(windows and os.path.exists(windows), "KORVANE_FRAMES_WINDOWS does not name frame_shots.exe")

    draw([linux], dict(os.environ, COMPAT_UNATTENDED="1", KORVANE_PACE_HZ="0"), out, "linux")
    w.end_wine()
    try:
        draw(["wine", windows], w.wine_env(), out, "windows", hold=True)
    finally:
        w.end_wine()

    failed = []
    for name in FRAMES:
        a = k.load_picture(os.path.join(out, "linux_%s.png" % name))
        k.check(not all_black(a), "the stand-in's GetFrontBuffer gave a black %s frame" % name)
        b = k.load_picture(os.path.join(out, "windows_%s.png" % name))
        if all_black(b):
            print("     %-8s Wine's GetFrontBuffer gave only black; comparing its screen picture" % name, flush=True)
            b = k.load_picture(os.path.join(out, "windows_%s_screen.png" % name))
        share, largest, diff = compare(a, b)
        k.save_png(diff, os.path.join(out, "diff_%s.png" % name))
        print("     %-8s %.3f %% of pixels within %d, largest difference %d"
              % (name, 100 * share, TOLERANCE, largest), flush=True)
        if share < LEAST_SHARE:
            failed.append("%s (%.3f %%)" % (name, 100 * share))
    k.check(not failed, "frames differ beyond the tolerance: %s; see %s" % (", ".join(failed), out))


if __name__ == "__main__":
    k.main([("frames_compared", frames_compared)])
