# The game's window under real window managers: the hints it sets (move and
# close only, fixed size, the program's name as its class) and what the
# window manager makes of them. icewm draws the frame the hints ask for, so
# its title bar must show the close box and no other; openbox never lets
# the hints take away its minimise button, so there only the properties
# and the actions it allows are checked.
import os
import re
import signal
import struct
import subprocess
import time

import korvane_e2e as k

NET_ACTION = "_NET_WM_ACTION_"


def xprop(*args):
    return subprocess.run(["xprop", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout


class WindowManager:
    """A window manager on the test's display, stopped by its process id."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # Ready once it manages a window: a small one of ours gets its
        # WM_STATE from the window manager.
        probe = subprocess.Popen(["xlogo", "-geometry", "16x16", "-name", "korvane-wm-probe"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + k.WAIT
            while not self.manages("korvane-wm-probe"):
                k.check(self.process.poll() is None, "%s ended at start-up" % command[0])
                k.check(time.monotonic() < deadline, "%s never managed a window" % command[0])
                time.sleep(0.1)
        finally:
            probe.terminate()
            probe.wait()

    @staticmethod
    def manages(title):
        ids = k.xdotool("search", "--name", "^%s$" % title)
        return any("WM_STATE(WM_STATE)" in xprop("-id", i, "WM_STATE") for i in ids)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def allowed_actions(window):
    text = xprop("-id", window, "_NET_WM_ALLOWED_ACTIONS")
    return set(a[len(NET_ACTION):] for a in re.findall(r"_NET_WM_ACTION_\w+", text))


def wait_for_actions(window):
    """The window manager sets the property once it manages the window."""
    deadline = time.monotonic() + k.WAIT
    while time.monotonic() < deadline:
        actions = allowed_actions(window)
        if actions:
            return actions
        time.sleep(0.1)
    raise k.Failure("the window manager never said what the window allows")


def check_hints(window):
    motif = xprop("-id", window, "_MOTIF_WM_HINTS").strip()
    k.check(motif == "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0",
            "frame hints: %r" % motif)
    wm_class = xprop("-id", window, "WM_CLASS").strip()
    k.check(wm_class == 'WM_CLASS(STRING) = "korvane3d", "korvane3d"', "class hint: %r" % wm_class)
    sizes = re.findall(r"(minimum|maximum) size: (\d+) by (\d+)", xprop("-id", window, "WM_NORMAL_HINTS"))
    k.check(sorted(sizes) == [("maximum", "744", "575"), ("minimum", "744", "575")], "size hints: %r" % sizes)


def title_bar_buttons(run):
    """Button-like runs of columns in the right quarter of the title bar
    (past the centred title), as (first, last) client columns: columns that
    differ from their rows' most common colour, joined across gaps of up to
    two columns."""
    extents = [int(v) for v in re.findall(r"\d+", xprop("-id", run.window, "_NET_FRAME_EXTENTS"))]
    k.check(len(extents) == 4 and extents[2] >= 10, "frame extents: %r" % extents)
    top = extents[2]
    shot = k.screenshot()
    rows = range(run.y - top + 3, run.y - 2)
    k.check(rows.start >= 0, "the title bar is off the screen")
    marked = [False] * k.CLIENT_W
    for y in rows:
        pixels = [shot.px(run.x + x, y) for x in range(k.CLIENT_W)]
        background = max(set(pixels), key=pixels.count)
        for x, p in enumerate(pixels):
            if sum(abs(a - b) for a, b in zip(p, background)) > 60:
                marked[x] = True
    runs, start, gap = [], None, 0
    for x in range(k.CLIENT_W * 3 // 4, k.CLIENT_W):
        if marked[x]:
            if start is None:
                start = x
            gap, last = 0, x
        elif start is not None:
            gap += 1
            if gap > 2:
                runs.append((start, last))
                start = None
    if start is not None:
        runs.append((start, last))
    return runs


def end(run):
    # Not by a key: where the keyboard focus goes is the window manager's call.
    run.process.send_signal(signal.SIGTERM)
    k.check(run.wait_exit() == 0, "exit code: %s" % run.stderr())


def under_icewm():
    with WindowManager(["icewm"]), k.GameRun() as run:
        window = run.wait_window()
        check_hints(window)
        actions = wait_for_actions(window)
        k.check({"CLOSE", "MOVE"} <= actions, "close and move are not allowed: %s" % sorted(actions))
        unwanted = actions & {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"}
        k.check(not unwanted, "the window manager allows %s" % sorted(unwanted))
        buttons = title_bar_buttons(run)
        k.check(len(buttons) == 1, "buttons at the right of the title bar: %r" % buttons)
        first, last = buttons[0]
        k.check(k.CLIENT_W - last <= 12 and 8 <= last - first + 1 <= 32,
                "the one button is not a box at the right end: %r" % (buttons[0],))
        end(run)


def under_openbox():
    with WindowManager(["openbox", "--sm-disable"]), k.GameRun() as run:
        window = run.wait_window()
        check_hints(window)
        actions = wait_for_actions(window)
        k.check({"CLOSE", "MOVE"} <= actions, "close and move are not allowed: %s" % sorted(actions))
        unwanted = actions & {"MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"}
        k.check(not unwanted, "the window manager allows %s" % sorted(unwanted))
        end(run)


def ico_frame(path, size):
    """The 32-bit frame of that size in an .ico file, as ARGB values, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    for i in range(struct.unpack_from("<H", data, 4)[0]):
        length, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        header, width, height, _, bits = struct.unpack_from("<IiiHH", data, offset)
        if width == size and height == 2 * size and bits == 32:
            rows = [struct.unpack_from("<%dI" % size, data, offset + header + 4 * size * y) for y in range(size)]
            return [v for row in reversed(rows) for v in row]
    raise k.Failure("no %d x %d frame in %s" % (size, size, path))


def own_icon():
    # The program's icon, from the file its Windows build's resources hold.
    icon_file = os.environ.get("KORVANE_ICON_FILE")
    k.check(icon_file and os.path.exists(icon_file), "KORVANE_ICON_FILE does not name the program's icon")
    expected = [64, 64] + ico_frame(icon_file, 64)
    with k.GameRun() as run:
        window = run.wait_window()
        text = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        values = [int(v) for v in re.findall(r"\d+", text.partition("=")[2])]
        k.check(values[:2] == [64, 64], "the window's icon: %r" % text[:80])
        k.check(values == expected, "the window's icon is not the program's own 64 x 64 frame")
        end(run)


if __name__ == "__main__":
    k.main([("icewm", under_icewm), ("openbox", under_openbox), ("own_icon", own_icon)])
