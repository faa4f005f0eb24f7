# The same fixed frames drawn by the frame program on the stand-in and under
# Wine, compared pixel by pixel, region by region (frame_regions.py: each
# text, each life icon, each model, the rest). Writes both pictures and a
# difference picture per frame in KORVANE_FRAMES_OUT, prints each region's
# share of pixels within the tolerance, and fails a frame when any region
# has fewer than its least share (99.5 %, models 99 %) within 4 of each
# other in every channel.
#
# The stand-in's pictures are what its device's GetFrontBuffer gave. The
# Windows side's are X screenshots: under Wine on Xvfb GetFrontBuffer gives
# an all-black desktop (its copy of the screen does not see what GL drew in
# the window), so the frame program holds each frame on the screen and the
# test takes the X server's picture of the client area; the black read-back
# is reported, not compared.
#
#   compare_frames.py            the two builds' frames
#   compare_frames.py another_face
#                                the stand-in's frames against the same frames
#                                drawn with "Times New Roman" mapped to a
#                                sans-serif face: must fail in the texts alone
import os
import shutil
import subprocess
import sys
import tempfile
import time

import frame_regions as r
import korvane_e2e as k

FRAMES = ["intro", "play", "gameover"]
TOLERANCE = r.TOLERANCE
LEAST_SHARE = r.LEAST_SHARE
HERE = os.path.dirname(os.path.abspath(__file__))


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


def compared(name, a, b, out, label):
    """Compares one frame region by region; the names of the regions that fail."""
    share, largest, diff = compare(a, b)
    k.save_png(diff, os.path.join(out, "diff_%s%s.png" % (label, name)))
    print("     %-8s whole frame %.3f %% of pixels within %d, largest difference %d"
          % (name, 100 * share, TOLERANCE, largest), flush=True)
    failed = []
    for region, region_share, counted in r.compare_regions(name, a, b):
        least = r.least_share(region)
        bad = region_share < least
        print("     %-8s   %-18s %7.3f %% of %6d%s" % (name, region, 100 * region_share, counted,
                                                       "   below %.1f %%" % (100 * least) if bad else ""), flush=True)
        if bad:
            failed.append("%s: %s (%.3f %%)" % (name, region, 100 * region_share))
    return failed


def linux_program(out):
    linux = os.environ.get("KORVANE_FRAMES_LINUX")
    k.check(linux and os.path.exists(linux), "KORVANE_FRAMES_LINUX does not name the Linux frame program")
    os.makedirs(out, exist_ok=True)
    return linux


def frames_compared():
    import wine_e2e as w
    out = os.environ.get("KORVANE_FRAMES_OUT")
    k.check(out, "KORVANE_FRAMES_OUT names no folder")
    linux = linux_program(out)
    windows = os.environ.get("KORVANE_FRAMES_WINDOWS")
    k.check(windows and os.path.exists(windows), "KORVANE_FRAMES_WINDOWS does not name frame_shots.exe")

    draw([linux], dict(os.environ, COMPAT_UNATTENDED="1", KORVANE_PACE_HZ="0"), out, "linux")
    w.end_wine()
    try:
        draw(["wine", windows], w.wine_env(), out, "windows", hold=True)
    finally:
        w.end_wine()

    print("     the stand-in's frames: its GetFrontBuffer; the Windows side's: X screenshots of the client area",
          flush=True)
    failed = []
    for name in FRAMES:
        a = k.load_picture(os.path.join(out, "linux_%s.png" % name))
        k.check(not all_black(a), "the stand-in's GetFrontBuffer gave a black %s frame" % name)
        b = k.load_picture(os.path.join(out, "windows_%s.png" % name))
        if all_black(b):
            print("     %-8s Wine's GetFrontBuffer gave only black under Xvfb; comparing the X screenshot" % name,
                  flush=True)
        else:
            print("     %-8s Wine's GetFrontBuffer gave a picture; comparing the X screenshot all the same" % name,
                  flush=True)
        b = k.load_picture(os.path.join(out, "windows_%s_screen.png" % name))
        failed += compared(name, a, b, out, "")
    k.check(not failed, "frames differ beyond the tolerance: %s; see %s" % ("; ".join(failed), out))


def another_face():
    """The comparison's own check: the stand-in's frames drawn again with
    "Times New Roman" mapped to Liberation Sans fail in every text region,
    and only where a text is. The intro passes as a whole frame (its one text
    is too few pixels), which is what a whole-frame share missed."""
    out = os.path.join(os.environ.get("KORVANE_FRAMES_OUT", tempfile.gettempdir()), "another_face")
    linux = linux_program(out)
    env = dict(os.environ, COMPAT_UNATTENDED="1", KORVANE_PACE_HZ="0")
    draw([linux], env, out, "serif")
    draw([linux], dict(env, FONTCONFIG_FILE=os.path.join(HERE, "sans-for-serif.conf")), out, "sans")
    for name in FRAMES:
        a = k.load_picture(os.path.join(out, "serif_%s.png" % name))
        b = k.load_picture(os.path.join(out, "sans_%s.png" % name))
        if name == "intro":
            share = compare(a, b)[0]
            k.check(share >= LEAST_SHARE, "intro: the whole frame fails (%.3f %%): the case shows nothing"
                    % (100 * share))
        failed = compared(name, a, b, out, "another_face_")
        texts = [region for region, _, _ in r.regions(name) if region.endswith(" text")]
        for text in texts:
            k.check(any(f.startswith("%s: %s " % (name, text)) for f in failed),
                    "%s: the %s in another face passed" % (name, text))
        # Nothing but the texts and what they cover differs.
        for f in failed:
            region = f.split(": ", 1)[1].rsplit(" (", 1)[0]
            k.check(region.endswith(" text") or overlaps_a_text(name, region),
                    "%s: %s failed, though only the face changed" % (name, region))


def overlaps_a_text(frame, region):
    boxes = {n: box for n, box, _ in r.regions(frame)}
    left, top, right, bottom = boxes[region]
    return any(l < right and left < rt and t < bottom and top < b
               for n, (l, t, rt, b) in boxes.items() if n.endswith(" text"))


if __name__ == "__main__":
    if sys.argv[1:2] == ["another_face"]:
        sys.argv.pop(1)
        k.main([("frames_another_face", another_face)])
    else:
        k.main([("frames_compared", frames_compared)])
