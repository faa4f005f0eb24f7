# The Windows release as a player gets it: the program's resources read back
# from the built file (its icon group, version information and manifest), the
# program stripped with its debug information beside it where a debugger
# finds it, the zip's one folder and readme, the window's icon as the
# desktop sees it, and the installer, each case in a fresh prefix: a silent
# install, the Start-menu shortcut started as the Start menu starts it, and
# a silent uninstall that leaves nothing; the pages a player clicks through,
# the game started from the last one, and an uninstall that closes it
# first; a silent uninstall refused while the game runs, in a folder of
# spaces and Greek letters, with the desktop shortcut.
# Usage: release.py resources | lean | window_icon | installer | installer_pages | uninstall_while_running
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile
import zlib

import korvane_e2e as k
import test_intro
import wine_e2e as w

VERSION = "1.0.0"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane3D"
SHORTCUT = "ProgramData/Microsoft/Windows/Start Menu/Programs/Korvane 3D.lnk"
DESKTOP_SHORTCUT = "users/Public/Desktop/Korvane 3D.lnk"
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
# The Windows versions the manifest names: 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def env_path(name):
    path = os.environ.get(name)
    k.check(path and os.path.exists(path), "%s does not name an existing file" % name)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- what the built program holds -------------------------------------------------

def resource(program, kind, name):
    """A resource's raw bytes, as icoutils' wrestool reads them from the file."""
    got = subprocess.run(["wrestool", "-x", "--raw", "-t", str(kind), "-n", str(name), program],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    k.check(got.returncode == 0 and got.stdout, "no resource of type %s named %s: %s"
            % (kind, name, got.stderr.decode(errors="replace")))
    return got.stdout


def resource_list(program):
    out = subprocess.run(["wrestool", "-l", program], stdout=subprocess.PIPE, check=True, text=True).stdout
    return [dict(part.split("=", 1) for part in line.split("[")[0].split()) for line in out.splitlines()]


def ico_images(ico):
    """size -> the picture's bytes, from an .ico file."""
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    k.check(reserved == 0 and kind == 1, "not an icon file")
    images = {}
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        images[width or 256] = ico[offset:offset + length]
    return images


def version_blocks(data, pos=0):
    """A VS_VERSIONINFO tree: (key, value bytes, text?, children), and its end."""
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    p = pos + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    size = value_length * 2 if text else value_length
    value = data[p:p + size]
    p = (p + size + 3) & ~3
    children = []
    while p < end:
        child, p = version_blocks(data, p)
        children.append(child)
        p = (p + 3) & ~3
    return (key, value, text, children), end


def version_strings(block):
    key, _, _, children = block
    strings = {}
    for table in next(c for c in children if c[0] == "StringFileInfo")[3]:
        for name, value, _, _ in table[3]:
            strings[name] = value.decode("utf-16-le").rstrip("\0")
    return strings


def resources():
    program = env_path("KORVANE_PROGRAM")
    listed = resource_list(program)
    groups = [r for r in listed if r["--type"] == "14"]
    manifests = [r for r in listed if r["--type"] == "24"]
    k.check([g["--name"] for g in groups] == ["1"], "icon groups: %s" % groups)
    k.check([m["--name"] for m in manifests] == ["1"], "manifests: %s" % manifests)

    # The icon group: every size of the .ico, each picture its very bytes.
    group = resource(program, 14, 1)
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    k.check(kind == 1 and count == len(ICON_SIZES), "icon group of %d pictures" % count)
    ico = ico_images(read(env_path("KORVANE_WINDOWS_ICON")))
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, length, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        sizes.append(size)
        k.check((height or 256) == size and bits == 32, "picture %d: %dx%d at %d bits" % (i, width, height, bits))
        picture = resource(program, 3, number)
        k.check(len(picture) == length, "picture %d is %d bytes, its group says %d" % (i, len(picture), length))
        k.check(picture == ico.get(size), "the %d-pixel picture is not the one in the .ico" % size)
    k.check(sizes == ICON_SIZES, "icon sizes %s" % sizes)

    root, _ = version_blocks(resource(program, 16, 1))
    k.check(root[0] == "VS_VERSION_INFO", "version block %r" % root[0])
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", root[1], 0)
    k.check(signature == 0xFEEF04BD, "no fixed version information")
    k.check((file_ms, file_ls, product_ms, product_ls) == (0x10000, 0, 0x10000, 0),
            "fixed versions %x.%x, %x.%x" % (file_ms, file_ls, product_ms, product_ls))
    strings = version_strings(root)
    for name, want in [("ProductName", "Korvane 3D"), ("ProductVersion", VERSION), ("FileVersion", VERSION),
                       ("OriginalFilename", "korvane3d.exe")]:
        k.check(strings.get(name) == want, "%s is %r, not %r" % (name, strings.get(name), want))
    k.check(strings.get("FileDescription", "").startswith("Korvane 3D"), "FileDescription %r"
            % strings.get("FileDescription"))
    # The licence status the Debian package states: none published yet.
    k.check("No licence" in strings.get("LegalCopyright", "") and "all rights reserved" in strings["LegalCopyright"],
            "LegalCopyright %r" % strings.get("LegalCopyright"))

    manifest = ET.fromstring(resource(program, 24, 1))
    ns = {"c": "urn:schemas-microsoft-com:compatibility.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "s5": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
          "s16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
    named = {e.get("Id") for e in manifest.iterfind(".//c:supportedOS", ns)}
    k.check(named == SUPPORTED_OS, "supportedOS %s" % named)
    level = manifest.find(".//v3:requestedExecutionLevel", ns)
    k.check(level is not None and level.get("level") == "asInvoker", "execution level not asInvoker")
    aware = manifest.find(".//s5:dpiAware", ns)
    awareness = manifest.find(".//s16:dpiAwareness", ns)
    k.check(aware is not None and aware.text.strip() == "false", "dpiAware is not false")
    k.check(awareness is not None and awareness.text.strip() == "unaware", "dpiAwareness is not unaware")


# --- stripped, with its debug information beside it -----------------------------

def section_names(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", path], stdout=subprocess.PIPE, check=True,
                         text=True).stdout
    return [line.split()[1] for line in out.splitlines() if line.strip()[:1].isdigit()]


def gdb_line(program):
    """Where the debugger puts WinMain: its source line, or what it says instead."""
    got = subprocess.run(["x86_64-w64-mingw32-gdb", "-nx", "-batch", "-ex", "info line WinMain", program],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return got.stdout


def lean():
    program = env_path("KORVANE_PROGRAM")
    debug = os.path.join(os.path.dirname(program), "korvane3d.debug")
    size = os.path.getsize(program)
    k.check(size <= 4 * 1024 * 1024, "the program is %.2f MB, over 4 MB" % (size / 1048576))
    sections = section_names(program)
    k.check(not [s for s in sections if s.startswith(".debug")], "debug sections in the program: %s" % sections)
    k.check(os.path.exists(debug), "no korvane3d.debug beside the program")
    k.check(".debug_info" in section_names(debug), "korvane3d.debug holds no debug information")

    # The link: the file's name, then its CRC-32 at the next 4-byte boundary.
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-s", "-j", ".gnu_debuglink", program],
                          stdout=subprocess.PIPE, check=True, text=True).stdout
    # Each line: the address, up to four groups of hex, two spaces, the text.
    link = b"".join(bytes.fromhex("".join(line[:line.rstrip().rindex("  ")].split()[1:])) for line in dump.splitlines()
                    if line.startswith(" ") and "  " in line)
    k.check(b"\0" in link, "no debug link in the program: %r" % dump)
    name = link[:link.index(b"\0")].decode()
    crc, = struct.unpack_from("<I", link, (len(name) + 1 + 3) & ~3)
    k.check(name == "korvane3d.debug", "the debug link names %r" % name)
    k.check(crc == zlib.crc32(read(debug)), "the debug link's CRC is not korvane3d.debug's")

    # A debugger finds the source of WinMain through the link, and only so.
    found = gdb_line(program)
    k.check("WinMain.cpp" in found, "the debugger does not find WinMain's source: %s" % found)
    alone = tempfile.mkdtemp(prefix="korvane-alone-")
    try:
        shutil.copy(program, alone)
        missing = gdb_line(os.path.join(alone, "korvane3d.exe"))
        k.check("WinMain.cpp" not in missing, "WinMain's source found without korvane3d.debug: %s" % missing)
    finally:
        shutil.rmtree(alone)

    # The zip: one folder of the stripped program, Data/ and a readme, no
    # debug information.
    top = "Korvane 3D/"
    with zipfile.ZipFile(env_path("KORVANE_ZIP")) as z:
        names = sorted(z.namelist())
        k.check(z.read(top + "korvane3d.exe") == read(program), "the zip's program is not the stripped one")
        readme = z.read(top + "readme.txt")
    data = sorted(top + "Data/" + n for n in os.listdir(k.source_data()))
    k.check([n for n in names if not n.endswith("/")] == sorted([top + "korvane3d.exe", top + "readme.txt"] + data),
            "the zip holds %s" % names)
    # Plain text a Windows editor shows as lines: ASCII, every line ended by CR LF.
    k.check(all(b < 128 for b in readme), "the readme is not plain ASCII")
    k.check(readme.endswith(b"\r\n") and readme.count(b"\n") == readme.count(b"\r\n"),
            "the readme's lines do not end in CR LF")
    text = readme.decode()
    k.check(("Korvane 3D %s" % VERSION) in text and "korvane3d.exe" in text and "Escape" in text,
            "the readme names neither the game's version, its program nor its keys: %r" % text[:200])


# --- the window's icon, as the desktop sees it ---------------------------------------

def net_wm_icon(window):
    """The pictures of the window's _NET_WM_ICON: size -> ARGB values."""
    out = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+",
                          "_NET_WM_ICON"], stdout=subprocess.PIPE, text=True).stdout
    k.check("=" in out, "the window has no _NET_WM_ICON: %r" % out[:200])
    values = [int(v) for v in out.split("=", 1)[1].split(",")]
    pictures, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i], values[i + 1]
        pictures[(width, height)] = values[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return pictures


def dib_argb(picture, size):
    """The ARGB values of a 32-bit DIB icon picture, top row first."""
    rows = [picture[40 + (size - 1 - y) * size * 4:40 + (size - y) * size * 4] for y in range(size)]
    return [struct.unpack_from("<I", row, x * 4)[0] for row in rows for x in range(size)]


def window_icon():
    ico = ico_images(read(env_path("KORVANE_WINDOWS_ICON")))
    with w.WineGameRun() as run:
        run.wait_window()
        pictures = {}
        deadline = time.monotonic() + k.WAIT
        while time.monotonic() < deadline and (32, 32) not in pictures:
            pictures = net_wm_icon(run.window)
            time.sleep(0.2)
        # The class icon at the system's icon size, and the small one the
        # system makes from it: both the ship's own pictures of those sizes.
        for size in (32, 16):
            k.check((size, size) in pictures, "no %d-pixel picture in _NET_WM_ICON: %s" % (size, list(pictures)))
            want = dib_argb(ico[size], size)
            got = pictures[(size, size)]
            worst = max(max(abs((a >> s & 255) - (b >> s & 255)) for s in (0, 8, 16, 24)) for a, b in zip(got, want))
            k.check(worst <= 2, "the window's %d-pixel icon is not the ship (a channel off by %d)" % (size, worst))
        run.key("Escape")
        k.check(run.wait_exit() == 0, "Escape did not end the program with 0")


# --- the installer ---------------------------------------------------------------

def lnk_target_and_folder(data):
    """The target's path and the working folder of a shell link (.lnk)."""
    k.check(data[:4] == b"\x4c\0\0\0", "not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    pos = 0x4C
    if flags & 0x1:  # a target ID list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x2:  # link information, with the local base path
        size, header, info_flags, _, base = struct.unpack_from("<5I", data, pos)
        if info_flags & 0x1:
            end = data.index(b"\0", pos + base)
            target = data[pos + base:end].decode("latin-1")
            # A longer header also gives the path in UTF-16, letters the
            # code page lacks included.
            if header >= 0x24:
                wide, = struct.unpack_from("<I", data, pos + 0x1C)
                raw = data[pos + wide:]
                end = next(i for i in range(0, len(raw) - 1, 2) if raw[i:i + 2] == b"\0\0")
                target = raw[:end].decode("utf-16-le")
        pos += size
    unicode = flags & 0x80
    strings = []
    for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, folder, arguments, icon
        if flags & bit:
            count, = struct.unpack_from("<H", data, pos)
            width = 2 if unicode else 1
            raw = data[pos + 2:pos + 2 + count * width]
            # (Some writers count the terminating null too.)
            strings.append((bit, raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")))
            pos += 2 + count * width
    folder = dict(strings).get(0x10)
    return target, folder


def reg_query(env, key, value=None):
    args = ["wine", "reg", "query", key] + (["/v", value] if value else [])
    got = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, errors="replace")
    return got.returncode, got.stdout


def reg_value(env, key, value):
    """A value as the registry holds it, read from the key's export (a
    UTF-16 file: the console's code page would lose letters outside it);
    a DWORD as "0x..."."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "key.reg")
        got = subprocess.run(["wine", "reg", "export", key, windows_path(env, path), "/y"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        k.check(got.returncode == 0 and os.path.exists(path), "no key %s" % key)
        with open(path, encoding="utf-16") as f:
            lines = f.read().splitlines()
    prefix = '"%s"=' % value
    for line in lines:
        if line.startswith(prefix):
            data = line[len(prefix):]
            if data.startswith("dword:"):
                return "0x" + data[len("dword:"):]
            k.check(data.startswith('"') and data.endswith('"'), "%s is not a string: %r" % (value, data))
            return data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    raise k.Failure("no %s in %s: %r" % (value, key, lines))


def unix_path(env, windows_path):
    return subprocess.run(["winepath", "-u", windows_path], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, check=True).stdout.strip()


def files_under(folder):
    found = set()
    for top, _, files in os.walk(folder):
        for name in files:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


class InstalledRun(w.WineGameRun):
    """The installed program, started in the folder its shortcut names."""

    def __init__(self, target, folder):
        w.end_wine()
        self.pending_tap, self.tapped_at = None, 0.0
        self.folder = tempfile.mkdtemp(prefix="korvane-installed-")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(["wine", target], cwd=folder, env=dict(os.environ, **w.wine_env()),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)
        self.window = None
        self.x, self.y = 0, 0
        self.held = None
        self.on_screen = (k.CLIENT_W, k.CLIENT_H)


class ProcessOf:
    """A process the test did not start itself (the game the installer's
    finish page started), by its pid: as much of Popen as a game run uses.
    Its exit code is its parent's to read, so an end reads as 0."""

    def __init__(self, pid):
        self.pid, self.returncode = pid, None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            state = "X"
        if state in ("Z", "X"):
            self.returncode = 0
        return self.returncode

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout if timeout is not None else k.WAIT)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("korvane3d.exe", timeout)
            time.sleep(0.1)
        return self.returncode

    def kill(self):
        # Its prefix's server ends it, with every other process of the prefix.
        w.end_wine()


def game_process(prefix):
    """The pid of the game running in this prefix, once there is one."""
    deadline = time.monotonic() + k.WAIT
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    command = f.read().split(b"\0")[0].decode("utf-8", "replace")
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if command.lower().endswith("korvane3d.exe") and ("WINEPREFIX=" + prefix).encode() in environ:
                return int(entry)
        time.sleep(0.2)
    raise k.Failure("the game never started in %s" % prefix)


class StartedRun(w.WineGameRun):
    """The game some other program started in this prefix."""

    def __init__(self, prefix):
        self.pending_tap, self.tapped_at = None, 0.0
        self.folder = tempfile.mkdtemp(prefix="korvane-started-")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "wb")
        self.process = ProcessOf(game_process(prefix))
        self.window = None
        self.x, self.y = 0, 0
        self.held = None
        self.on_screen = (k.CLIENT_W, k.CLIENT_H)


def windows_path(env, unix):
    return subprocess.run(["winepath", "-w", unix], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, check=True).stdout.strip()


def run_wine(env, *args):
    got = subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    subprocess.run(["wineserver", "-w"], env=env)
    return got


class FreshPrefix:
    """A Wine prefix of its own for an installer case, made as the test prefix
    is and removed afterwards; `env` runs Wine in it, `drive` is its C:."""

    def __enter__(self):
        self.saved = os.environ.get("WINEPREFIX")
        self.prefix = tempfile.mkdtemp(prefix="korvane-install-prefix-")
        subprocess.run(["bash", env_path("KORVANE_WINE_PREFIX_SCRIPT"), self.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        os.environ["WINEPREFIX"] = self.prefix
        # No menu entries made outside the prefix for the shortcuts.
        self.env = dict(os.environ, **w.wine_env())
        self.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        os.environ["WINEDLLOVERRIDES"] = self.env["WINEDLLOVERRIDES"]
        self.drive = os.path.join(self.prefix, "drive_c")
        self.before = files_under(self.drive)
        return self

    def __exit__(self, *exc):
        w.end_wine()
        if self.saved is not None:
            os.environ["WINEPREFIX"] = self.saved
        shutil.rmtree(self.prefix, ignore_errors=True)

    def nothing_left(self):
        """No file of the game's and no registry entry naming it."""
        code, _ = reg_query(self.env, UNINSTALL_KEY)
        k.check(code != 0, "the uninstall key is still there")
        left = files_under(self.drive) - self.before
        k.check(not left, "files left behind: %s" % sorted(left))
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                k.check("korvane" not in f.read().lower(), "%s still names the game" % hive)


def run_line(env, *args):
    """Wine runs the program with its arguments on one unquoted command line
    (run_command_line.exe), as /D= and _?= must be; waits for it alone."""
    got = subprocess.run(["wine", env_path("KORVANE_RUN_COMMAND_LINE"), *args], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return got


def dialog_text(env, caption):
    """The texts of the dialog whose caption begins with this (box_text.exe),
    or None."""
    got = subprocess.run(["wine", env_path("KORVANE_BOX_TEXT"), caption], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
    return got.stdout if got.returncode == 0 else None


def wait_dialog(env, caption, wanted, what):
    """Polls the dialog's texts until `wanted` is among them; gives them."""
    deadline = time.monotonic() + k.WAIT
    text = None
    while time.monotonic() < deadline:
        text = dialog_text(env, caption)
        if text is not None and wanted in text:
            return text
        time.sleep(0.2)
    raise k.Failure("never saw %s (%r in %r): %r" % (what, wanted, caption, text))


def press(caption, key):
    """A key to the dialog with this caption, as a player presses it."""
    ids = k.xdotool("search", "--onlyvisible", "--name", "^%s" % caption)
    k.check(ids, "no window titled %r to press %s in" % (caption, key))
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", key], check=True)


def check_shortcut(drive, relative, folder, what):
    """The shortcut names the program in the folder and starts it there. A
    path with letters the code page lacks is whole only in the working
    folder (the target's ANSI copy has them replaced)."""
    target, working = lnk_target_and_folder(read(os.path.join(drive, relative)))
    k.check(working == folder, "the %s shortcut's working folder is %r" % (what, working))
    if all(ord(c) < 128 for c in folder):
        k.check(target == folder + r"\korvane3d.exe", "the %s shortcut's target is %r" % (what, target))
    else:
        k.check(target.endswith(folder[folder.rindex("\\"):] + r"\korvane3d.exe"),
                "the %s shortcut's target is %r" % (what, target))
    return target, working


def installer():
    setup = env_path("KORVANE_SETUP")
    program = env_path("KORVANE_PROGRAM")
    with FreshPrefix() as fresh:
        env, drive = fresh.env, fresh.drive
        got = run_wine(env, setup, "/S")
        k.check(got.returncode == 0, "the silent install ended with %d: %s" % (got.returncode, got.stdout))
        folder = reg_value(env, UNINSTALL_KEY, "InstallLocation")
        k.check(folder == r"C:\Program Files\Korvane 3D", "installed into %r" % folder)
        installed = unix_path(env, folder)
        k.check(read(os.path.join(installed, "korvane3d.exe")) == read(program), "the installed program differs")
        for name in os.listdir(k.source_data()):
            k.check(read(os.path.join(installed, "Data", name)) == read(os.path.join(k.source_data(), name)),
                    "Data/%s differs or is missing" % name)
        k.check(reg_value(env, UNINSTALL_KEY, "DisplayName") == "Korvane 3D", "DisplayName")
        k.check(reg_value(env, UNINSTALL_KEY, "DisplayVersion") == VERSION, "DisplayVersion")
        k.check(reg_value(env, UNINSTALL_KEY, "DisplayIcon") == folder + r"\korvane3d.exe,0", "DisplayIcon")
        kilobytes = int(reg_value(env, UNINSTALL_KEY, "EstimatedSize"), 16)
        actual = sum(os.path.getsize(os.path.join(top, f)) for top, _, files in os.walk(installed) for f in files)
        k.check(abs(kilobytes - actual / 1024) <= 16, "EstimatedSize %d KB for %d bytes" % (kilobytes, actual))
        # The desktop shortcut is made only when asked for.
        k.check(not os.path.exists(os.path.join(drive, DESKTOP_SHORTCUT)), "a desktop shortcut nobody asked for")

        # The shortcut as the Start menu reads it: the program, in its folder.
        target, working = check_shortcut(drive, SHORTCUT, folder, "Start menu")
        intro = k.load_picture(os.path.join(k.source_data(), "intro.jpg"))
        with InstalledRun(target, unix_path(env, working)) as run:
            run.wait_window()
            run.wait_for("the intro picture", lambda image: test_intro.matches_intro(image, intro))
            run.key("Escape")
            code = run.wait_exit()
            k.check(code == 0, "Escape ended the installed game with %d: %s" % (code, run.stderr()))

        # As Add/Remove Programs runs it without a window.
        quiet = reg_value(env, UNINSTALL_KEY, "QuietUninstallString")
        k.check(quiet == '"%s\\uninstall.exe" /S' % folder, "QuietUninstallString %r" % quiet)
        got = run_wine(env, folder + r"\uninstall.exe", "/S")
        k.check(got.returncode == 0, "the silent uninstall ended with %d: %s" % (got.returncode, got.stdout))
        k.check(not os.path.exists(installed), "the install folder is still there: %s" % files_under(installed))
        fresh.nothing_left()


# Spaces and letters outside Latin-1 on the way, as a player's folder may have.
ODD_FOLDER = "C:\\Παιχνίδια μου\\Korvane 3D"


def uninstall_while_the_game_runs():
    """A silent install with the desktop shortcut into an odd folder; the game
    started in that shortcut's folder; a silent uninstall then ends with exit code
    2 and leaves every file, shortcut and entry; once the game has ended it
    removes everything, the desktop shortcut too."""
    with FreshPrefix() as fresh:
        env, drive = fresh.env, fresh.drive
        got = run_line(env, windows_path(env, env_path("KORVANE_SETUP")), "/S", "/DESKTOP", "/D=" + ODD_FOLDER)
        subprocess.run(["wineserver", "-w"], env=env)
        k.check(got.returncode == 0, "the silent install ended with %d: %s" % (got.returncode, got.stdout))
        folder = reg_value(env, UNINSTALL_KEY, "InstallLocation")
        k.check(folder == ODD_FOLDER, "installed into %r, not %r" % (folder, ODD_FOLDER))
        installed = unix_path(env, folder)
        _, working = check_shortcut(drive, DESKTOP_SHORTCUT, folder, "desktop")
        check_shortcut(drive, SHORTCUT, folder, "Start menu")
        kept = files_under(drive)

        intro = k.load_picture(os.path.join(k.source_data(), "intro.jpg"))
        with InstalledRun(folder + r"\korvane3d.exe", unix_path(env, working)) as run:
            run.wait_window()
            run.wait_for("the intro picture", lambda image: test_intro.matches_intro(image, intro))
            # As a script that wants the answer runs it (the uninstaller's
            # own copy otherwise runs on after it returns).
            got = run_line(env, folder + r"\uninstall.exe", "/S", "_?=" + folder)
            k.check(got.returncode == 2, "uninstalling while the game runs ended with %d, not 2: %s"
                    % (got.returncode, got.stdout))
            k.check(files_under(drive) == kept, "files changed: %s" % sorted(files_under(drive) ^ kept))
            k.check(reg_value(env, UNINSTALL_KEY, "InstallLocation") == folder, "the entry is gone")
            k.check(run.process.poll() is None, "the game did not go on running")
            run.key("Escape")
            k.check(run.wait_exit() == 0, "Escape did not end the game")
            subprocess.run(["wineserver", "-w"], env=env)

        got = run_wine(env, folder + r"\uninstall.exe", "/S")
        k.check(got.returncode == 0, "the silent uninstall ended with %d: %s" % (got.returncode, got.stdout))
        k.check(not os.path.exists(installed), "the install folder is still there: %s" % files_under(installed))
        fresh.nothing_left()


def installer_pages():
    """The installer as a player clicks through it: welcome, folder,
    components, progress, and the finish page whose ticked box starts the
    game; our footer throughout. Uninstalling while that game runs asks to
    close it, closes it, and then removes everything."""
    setup = env_path("KORVANE_SETUP")
    with FreshPrefix() as fresh:
        env = fresh.env
        subprocess.Popen(["wine", setup], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        caption = "Korvane 3D Setup"
        text = wait_dialog(env, caption, "Welcome to Korvane 3D Setup", "the welcome page")
        k.check("This installs Korvane 3D %s" % VERSION in text, "the welcome page says %r" % text)
        press(caption, "Return")
        # The footer stands under the pages between welcome and finish.
        text = wait_dialog(env, caption, "Choose Install Location", "the folder page")
        k.check("Korvane 3D %s" % VERSION in text.splitlines(), "no footer of our own: %r" % text)
        k.check("nullsoft" not in text.lower(), "the installer system's own footer: %r" % text)
        press(caption, "Return")
        wait_dialog(env, caption, "Choose Components", "the components page")
        press(caption, "Return")
        text = wait_dialog(env, caption, "Completing Korvane 3D Setup", "the finish page")
        k.check("button: Start Korvane 3D [x]" in text.splitlines(), "the run box, ticked: %r" % text)
        folder = reg_value(env, UNINSTALL_KEY, "InstallLocation")
        k.check(not os.path.exists(os.path.join(fresh.drive, DESKTOP_SHORTCUT)), "a desktop shortcut by default")
        press(caption, "Return")

        # The game the finish page started, in its folder: it finds Data\.
        with StartedRun(fresh.prefix) as run:
            intro = k.load_picture(os.path.join(k.source_data(), "intro.jpg"))
            run.wait_window()
            run.wait_for("the intro picture the finish page's game shows",
                         lambda image: test_intro.matches_intro(image, intro))

            subprocess.Popen(["wine", folder + r"\uninstall.exe"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            caption = "Korvane 3D Uninstall"
            text = wait_dialog(env, caption, "Korvane 3D is running.", "the box saying the game runs")
            k.check(os.path.exists(unix_path(env, folder + r"\korvane3d.exe")), "removed before the box was answered")
            press(caption, "Return")
            k.check(run.wait_exit() == 0, "the game did not end when the uninstaller closed it")
            wait_dialog(env, caption, "Uninstall Korvane 3D", "the confirm page")
            press(caption, "Return")
            wait_dialog(env, caption, "Uninstallation Complete", "the end of the uninstall")
            press(caption, "Return")
            subprocess.run(["wineserver", "-w"], env=env)
        fresh.nothing_left()


if __name__ == "__main__":
    which = sys.argv.pop(1)
    cases = {"resources": resources, "lean": lean, "window_icon": window_icon, "installer": installer,
             "installer_pages": installer_pages, "uninstall_while_running": uninstall_while_the_game_runs}
    if which not in cases:
        sys.exit("unknown case " + which)
    k.main([("windows release %s" % which, cases[which])])
