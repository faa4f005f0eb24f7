# Helpers for the whole-game tests: start the built program in a scratch
# folder, drive it with xdotool, read screenshots of the X server as RGB.
# Python standard library only; pictures are read through ImageMagick.
import contextlib
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLIENT_W, CLIENT_H = 744, 575
TITLE = "Korvane 3D"
DATA_FILES = ["ship.x", "enemy1.x", "bullet.x", "intro.jpg", "back.jpg", "lives.jpg"]

# Generous ceilings for waits on a shared machine; a wait that runs out is
# reported as "never saw it", never as "too slow".
WAIT = float(os.environ.get("KORVANE_E2E_WAIT", "90"))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- pictures ---------------------------------------------------------------

class Image:
    """RGB pixels, top row first."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def px(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def row(self, y):
        i = y * self.width * 3
        return self.data[i:i + self.width * 3]

    def crop(self, x0, y0, w, h):
        out = bytearray()
        for y in range(y0, y0 + h):
            i = (y * self.width + x0) * 3
            out += self.data[i:i + w * 3]
        return Image(w, h, bytes(out))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.data)


def parse_ppm(raw):
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos) + 1
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    check(fields[0] == b"P6", "not a binary PPM")
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    check(maxval == 255, "PPM is not 8-bit")
    pos += 1
    return Image(w, h, raw[pos:pos + w * h * 3])


def load_picture(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    return parse_ppm(raw)


_last_screenshot = None


def screenshot():
    global _last_screenshot
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    _last_screenshot = parse_ppm(raw)
    return _last_screenshot


def resized(image, width, height):
    """The picture scaled to the given size, each pixel the mean of what it covers."""
    raw = subprocess.run(["convert", "ppm:-", "-filter", "Box", "-resize", "%dx%d!" % (width, height), "ppm:-"],
                         input=b"P6\n%d %d\n255\n" % (image.width, image.height) + image.data, check=True,
                         stdout=subprocess.PIPE).stdout
    return parse_ppm(raw)


def save_png(image, path):
    ppm = path + ".ppm"
    image.save(ppm)
    subprocess.run(["convert", ppm, path], check=True)
    os.remove(ppm)


def near(a, b, tol):
    return abs(a[0] - b[0]) <= tol and abs(a[1] - b[1]) <= tol and abs(a[2] - b[2]) <= tol


def colour_box(image, colour, tol, x0, y0, x1, y1):
    """Bounding box and count of pixels within tol of colour in [x0,x1)x[y0,y1)."""
    xs, ys = [], []
    for y in range(max(0, y0), min(image.height, y1)):
        for x in range(max(0, x0), min(image.width, x1)):
            if near(image.px(x, y), colour, tol):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys), len(xs)


def mean_abs_diff(a, b, x0, y0, x1, y1, step=2):
    total, n = 0, 0
    for y in range(y0, y1, step):
        for x in range(x0, x1, step):
            p, q = a.px(x, y), b.px(x, y)
            total += abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2])
            n += 3
    return total / n


# --- the play screen's background --------------------------------------------

class Background:
    """The scrolling background: back.jpg stacked on itself, 1000 rows a turn."""

    def __init__(self, picture):
        self.picture = picture
        self.sums = [sum(picture.row(y)) for y in range(picture.height)]

    def offset(self, screen, rows=range(110, 460)):
        """The screen row at which picture row 0 lies, modulo its height."""
        h = self.picture.height
        shot = {y: sum(screen.row(y)) for y in rows}
        tol = 3 * screen.width * 3
        best, best_score = 0, -1
        for o in range(h):
            score = 0
            for y, s in shot.items():
                if abs(s - self.sums[(y - o) % h]) <= tol:
                    score += 1
            if score > best_score:
                best, best_score = o, score
        return best

    def expected(self, x, y, offset):
        return self.picture.px(x, (y - offset) % self.picture.height)


def foreground_mask(screen, background, offset, x0, y0, x1, y1, tol=48):
    """Pixels in the box that are not the background: what is drawn over it."""
    points = []
    for y in range(max(0, y0), min(screen.height, y1)):
        for x in range(max(0, x0), min(screen.width, x1)):
            p = screen.px(x, y)
            q = background.expected(x, y, offset)
            if max(abs(p[0] - q[0]), abs(p[1] - q[1]), abs(p[2] - q[2])) > tol:
                points.append((x, y))
    return points


def centroid(points):
    n = len(points)
    return sum(p[0] for p in points) / n, sum(p[1] for p in points) / n


# --- where the camera puts a world point ---------------------------------------

def project(x, y, z=0.0):
    """Client pixel of a world point: eye (0,0,-15) looking at the origin, left-handed,
    vertical field 0.7853982, aspect 1.25, on the 744 by 575 back buffer."""
    fov, aspect = 0.7853982, 1.25
    ys = 1.0 / math.tan(fov / 2.0)
    xs = ys / aspect
    depth = z + 15.0
    ndc_x = x * xs / depth
    ndc_y = y * ys / depth
    return (ndc_x + 1.0) / 2.0 * CLIENT_W, (1.0 - ndc_y) / 2.0 * CLIENT_H


# --- the program ---------------------------------------------------------------

def program():
    path = os.environ.get("KORVANE_PROGRAM")
    check(path and os.path.exists(path), "KORVANE_PROGRAM does not name the built program")
    return path


def source_data():
    path = os.environ.get("KORVANE_DATA")
    check(path and os.path.isdir(path), "KORVANE_DATA does not name the Data folder")
    return path


@contextlib.contextmanager
def own_x_server(screen="1024x768x24", options=(), resources=None):
    """An Xvfb of the case's own as DISPLAY while the block runs, with the
    root window's resources (as desktops publish Xft.dpi) where given.
    Stopped by its process id."""
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen,
                               *options], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    saved = os.environ.get("DISPLAY")
    try:
        os.environ["DISPLAY"] = ":" + server.stdout.readline().decode().strip()
        if resources is not None:
            subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources],
                           check=True)
        yield os.environ["DISPLAY"]
    finally:
        if saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = saved
        if server.poll() is None:
            server.terminate()
            server.wait()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.split()


class GameRun:
    """The built program in a scratch folder with its own copy of Data/."""

    # The client area's size on the screen: larger where the desktop is
    # scaled; what the game draws is scaled back for the checks.
    on_screen = (CLIENT_W, CLIENT_H)

    def __init__(self, data_edit=None, command=None, preexec_fn=None, env=None, on_screen=(CLIENT_W, CLIENT_H)):
        self.on_screen = on_screen
        for name in DATA_FILES:
            check(os.path.exists(os.path.join(source_data(), name)), "Data/%s is not there to copy" % name)
        self.folder = tempfile.mkdtemp(prefix="korvane-e2e-")
        shutil.copytree(source_data(), os.path.join(self.folder, "Data"))
        if data_edit:
            data_edit(os.path.join(self.folder, "Data"))
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        env = dict(os.environ, COMPAT_UNATTENDED="1", **(env or {}))
        self.stderr_file = open(self.stderr_path, "wb")
        self.stdout_file = open(self.stdout_path, "wb")
        self.process = subprocess.Popen(command or [program()], cwd=self.folder, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.stdout_file,
                                        stderr=self.stderr_file, preexec_fn=preexec_fn)
        self.window = None
        self.x, self.y = 0, 0
        self.held = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release_held()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr_file.close()
        # A subclass that starts its own process may keep no standard output.
        if getattr(self, "stdout_file", None):
            self.stdout_file.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def stderr(self):
        self.stderr_file.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stdout(self):
        self.stdout_file.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_window(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            check(self.process.poll() is None,
                  "the program ended before its window appeared (exit %s): %s"
                  % (self.process.returncode, self.stderr()))
            ids = xdotool("search", "--onlyvisible", "--name", "^%s$" % TITLE)
            if ids:
                self.window = ids[0]
                geometry = dict(line.split("=", 1) for line in
                                subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                                               stdout=subprocess.PIPE, text=True).stdout.split())
                self.x, self.y = int(geometry["X"]), int(geometry["Y"])
                check((int(geometry["WIDTH"]), int(geometry["HEIGHT"])) == self.on_screen,
                      "client area is %sx%s" % (geometry["WIDTH"], geometry["HEIGHT"]))
                return self.window
            time.sleep(0.1)
        raise Failure("no window titled %r appeared" % TITLE)

    def wait_intro(self):
        """The window, then the intro picture on it: the game is in its loop
        and reads keys from here on."""
        self.wait_window()
        intro = load_picture(os.path.join(source_data(), "intro.jpg"))
        return self.wait_for("the intro screen", lambda image: mean_abs_diff(image, intro, 0, 0, 744, 500, 4) < 8)

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key(self, name):
        """Presses a key and keeps it down until the next wait sees what it
        leads to (a screen, or the program's end): the game reads the keys
        down at the moment of a pass, so a tap between two passes is missed."""
        self.release_held()
        self.keydown(name)
        self.held = name

    def release_held(self):
        if self.held:
            # The display may be gone by now; nothing is held there then.
            subprocess.run(["xdotool", "keyup", self.held], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.held = None

    def keydown(self, name):
        self.focus()
        subprocess.run(["xdotool", "keydown", name], check=True)

    def keyup(self, name):
        subprocess.run(["xdotool", "keyup", name], check=True)

    def hold(self, name, seconds):
        self.keydown(name)
        time.sleep(seconds)
        self.keyup(name)

    def hold_until(self, name, what, predicate):
        """Holds a key down until the screen shows what it should: the pace
        follows the frame rate, so the time it takes is not the point."""
        self.keydown(name)
        try:
            return self.wait_for(what, predicate, interval=0.05)
        finally:
            self.keyup(name)

    def client_on_screen(self):
        """A screenshot of the client area at its size on the screen."""
        return screenshot().crop(self.x, self.y, *self.on_screen)

    def client(self):
        """A screenshot of the client area at the size the game draws."""
        image = self.client_on_screen()
        if self.on_screen != (CLIENT_W, CLIENT_H):
            image = resized(image, CLIENT_W, CLIENT_H)
        return image

    def wait_for(self, what, predicate, interval=0.1):
        """Screenshots until predicate(image) holds; returns that image."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            check(self.process.poll() is None,
                  "the program ended (exit %s) while waiting for %s: %s"
                  % (self.process.returncode, what, self.stderr()))
            image = self.client()
            if predicate(image):
                self.release_held()
                return image
            time.sleep(interval)
        raise Failure("never saw " + what)

    def wait_exit(self):
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")
        finally:
            self.release_held()


def keep_last_screenshot(name):
    """On a failure, the last screenshot goes to KORVANE_E2E_ARTIFACTS for a look."""
    folder = os.environ.get("KORVANE_E2E_ARTIFACTS")
    if folder and _last_screenshot is not None:
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        save_png(_last_screenshot, path)
        print("     last screenshot:", path, flush=True)


def main(cases):
    """Runs each (name, function) case; prints a line for each, exits 1 on any failure."""
    failed = 0
    only = sys.argv[1:]
    for name, case in cases:
        if only and name not in only:
            continue
        try:
            case()
            print("PASS", name, flush=True)
        except Exception as e:  # a broken precondition fails the case, not the run
            failed += 1
            print("FAIL", name, "-", "%s: %s" % (type(e).__name__, e) if not isinstance(e, Failure) else e,
                  flush=True)
            keep_last_screenshot(name)
    sys.exit(1 if failed else 0)
