# The Windows program under Wine, in the whole-game scenarios that apply to it:
# the Linux end-to-end cases run again with the program started by Wine in
# the test prefix. Each run ends every Wine process of that prefix with
# `wineserver -k`, so the cases share the prefix one after the other.
# Usage: wine_e2e.py api | face | file_read | intro | play | controllers | quit | pace | replay
#        | start_limits | command_stream | bad_data FILE
# KORVANE_WINEDEBUG (default -all) sets Wine's debug channels, e.g. err+all
# to see Wine's own errors in a failure's message.
import os
import shutil
import subprocess
import sys
import tempfile
import time

import korvane_e2e as k


def wine_env():
    prefix = os.environ.get("WINEPREFIX")
    k.check(prefix and os.path.isdir(prefix), "WINEPREFIX does not name the test prefix")
    return dict(os.environ, WINEDEBUG=os.environ.get("KORVANE_WINEDEBUG", "-all"), WINEDLLOVERRIDES="mscoree,mshtml=")


def wineserver(*args):
    subprocess.run(["wineserver", *args], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end_wine():
    """Every process of the prefix ended, and its server gone."""
    wineserver("-k")
    wineserver("-w")


class WineGameRun(k.GameRun):
    """The Windows program in a scratch folder, started by Wine."""

    # DirectInput reads the keyboard's state when the game asks, once a
    # frame: a press must last a few frames to be seen (frames under Wine on
    # llvmpipe can be tens of milliseconds apart).
    TAP_SECONDS = 0.3
    # On a loaded machine Wine's input layer can drop a key event; a tap
    # whose effect has not shown after this long is made again. Every tap
    # the scenarios make (Enter on the intro, Escape) does nothing more when
    # repeated.
    RETAP_SECONDS = 5.0

    def __init__(self, data_edit=None, command=None, env=None):
        end_wine()
        os.environ.update(wine_env())
        self.pending_tap, self.tapped_at = None, 0.0
        super().__init__(data_edit=data_edit, command=command or ["wine", k.program()], env=env)

    def tap(self, name):
        self.keydown(name)
        time.sleep(self.TAP_SECONDS)
        self.keyup(name)
        self.tapped_at = time.monotonic()

    def key(self, name):
        self.tap(name)
        self.pending_tap = name

    def retap_if_unseen(self):
        if self.pending_tap and time.monotonic() - self.tapped_at > self.RETAP_SECONDS:
            self.tap(self.pending_tap)

    def client(self):
        self.retap_if_unseen()
        return super().client()

    def wait_for(self, what, predicate, interval=0.1):
        image = super().wait_for(what, predicate, interval)
        self.pending_tap = None
        return image

    def wait_exit(self):
        deadline = time.monotonic() + k.WAIT
        while self.process.poll() is None and time.monotonic() < deadline:
            self.retap_if_unseen()
            time.sleep(0.1)
        return super().wait_exit()

    def __exit__(self, *exc):
        end_wine()
        return super().__exit__(*exc)


LinuxGameRun = k.GameRun
k.GameRun = WineGameRun


def message_box():
    """The message box of a failed start-up: its X window and its text."""
    helper = os.environ.get("KORVANE_BOX_TEXT")
    k.check(helper and os.path.exists(helper), "KORVANE_BOX_TEXT does not name box_text.exe")
    return helper


def bad_data(name):
    def missing():
        helper = message_box()
        with WineGameRun(data_edit=lambda data: os.remove(os.path.join(data, name))) as run:
            deadline = time.monotonic() + k.WAIT
            text = ""
            while time.monotonic() < deadline and run.process.poll() is None:
                got = subprocess.run(["wine", helper, k.TITLE], env=wine_env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                if got.returncode == 0 and got.stdout.strip():
                    text = got.stdout.strip()
                    break
                time.sleep(0.2)
            k.check(text, "no message box titled %r appeared (exit %s): %s"
                    % (k.TITLE, run.process.poll(), run.stderr()))
            k.check("Data/" + name in text, "the message box does not name Data/%s: %r" % (name, text))
            k.check(run.process.poll() is None, "the program ended before its message box was answered")
            boxes = []
            while time.monotonic() < deadline and not boxes:
                boxes = k.xdotool("search", "--onlyvisible", "--name", "^%s$" % k.TITLE)
                time.sleep(0.1)
            k.check(boxes, "the message box never showed an X window to answer")
            run.window = boxes[-1]
            run.key("Return")
            code = run.wait_exit()
            k.check(code == 5, "exit code %d after the message box, not 5: %s" % (code, run.stderr()))
            # The reason, on standard error in the words the Linux build uses.
            lead = ("d3dx8: Data/%s: cannot open: " if name.endswith(".x")
                    else "d3dx8: texture 'Data/%s' not loaded: cannot open: ") % name
            k.check([line for line in run.stderr().splitlines() if line.startswith(lead)],
                    "no line %r... on standard error: %r" % (lead, run.stderr()))
    return missing


# One game on both builds: the kept recording of a minute's play, made by
# the Linux build, replays in step on the Windows program; a session
# recorded by the Windows program from real key events replays in step on
# the Linux program. The Windows program's closing line is on the debugger
# output, which Wine's debugstr channel shows.
def replays_across_builds():
    import re
    import replay_file as rf

    linux = os.environ.get("KORVANE_LINUX_PROGRAM")
    minute = os.environ.get("KORVANE_KEPT_RECORDING")
    k.check(linux and os.path.exists(linux), "KORVANE_LINUX_PROGRAM does not name the Linux program")
    k.check(minute and os.path.exists(minute), "KORVANE_KEPT_RECORDING does not name the kept recording")
    scratch = tempfile.mkdtemp(prefix="korvane-replay-")
    try:
        def in_step(stderr, path, count):
            found = re.search(r"Replay %s: (\d+) passes, in step" % re.escape(path), stderr)
            k.check(found and int(found.group(1)) == count, "not %d passes in step: %s" % (count, stderr))

        with open(minute, "rb") as f:
            kept = f.read()
        k.check(rf.build(kept).startswith("Linux"), "the kept recording was made by %r" % rf.build(kept))
        copy = os.path.join(scratch, "minute.rec")
        shutil.copy(minute, copy)
        with WineGameRun(env={"KORVANE_REPLAY": copy, "KORVANE_PACE_HZ": "0", "WINEDEBUG": "-all,+debugstr"}) as run:
            code = run.wait_exit()
            k.check(code == 0, "the Windows program replayed the Linux recording with exit %d: %s"
                    % (code, run.stderr()[-2000:]))
            in_step(run.stderr(), copy, len(rf.passes(kept)))

        recorded = os.path.join(scratch, "windows.rec")
        with WineGameRun(env={"KORVANE_RECORD": recorded, "KORVANE_PACE_HZ": "60"}) as run:
            run.wait_intro()
            import test_play
            run.hold_until("Return", "the play screen", test_play.Screen().shows_icons)
            rf.hold_until_recorded(run, recorded, "Up",
                                   lambda keys: sum(1 for b in keys if b & rf.KEY_BITS["Up"]) >= 30)
            run.hold("space", 1.5)
            run.hold("Right", 0.5)
            run.key("Escape")
            code = run.wait_exit()
            k.check(code == 0, "the Windows recording ended with %d" % code)
        with open(recorded, "rb") as f:
            made = f.read()
        k.check(rf.build(made).startswith("Windows"), "the Windows recording says %r" % rf.build(made))
        k.check(any(b & rf.KEY_BITS["Up"] for _, b in rf.passes(made)), "the Windows recording holds no key")
        with LinuxGameRun(command=[linux], env={"KORVANE_REPLAY": recorded, "KORVANE_PACE_HZ": "0"}) as run:
            code = run.wait_exit()
            k.check(code == 0, "the Linux program replayed the Windows recording with exit %d: %s"
                    % (code, run.stderr()))
            in_step(run.stderr(), recorded, len(rf.passes(made)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# The face GDI selects in the test prefix, as the font layer reads it: the
# game's "Times New Roman" is Liberation Serif, as fontconfig has it on
# Linux, and its bold and italic are the family's own faces, not synthesised.
FACES = [
    (("Times New Roman", 400, 0), "Liberation Serif|Regular|0|0"),
    (("Times New Roman", 700, 0), "Liberation Serif|Bold|0|0"),
    (("Times New Roman", 400, 1), "Liberation Serif|Italic|0|0"),
]


def face_lines(helper, env):
    """What face_check.exe says for each of FACES: (arguments, its line, the font layer's log line)."""
    out = []
    for (family, weight, italic), _ in FACES:
        got = subprocess.run(["wine", helper, family, str(weight), str(italic)], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, errors="replace")
        k.check(got.returncode == 0, "%s %d %d: exit %d" % (family, weight, italic, got.returncode))
        logged = [line for line in got.stderr.splitlines() if line.startswith("d3dx8: font ")]
        out.append(((family, weight, italic), got.stdout.strip(), logged))
    return out


def faces():
    helper = os.environ.get("KORVANE_FACE_CHECK")
    k.check(helper and os.path.exists(helper), "KORVANE_FACE_CHECK does not name face_check.exe")
    end_wine()
    try:
        for ((family, weight, italic), line, logged), (_, want) in zip(face_lines(helper, wine_env()), FACES):
            k.check(line == want, "%s %d %d: %r, expected %r" % (family, weight, italic, line, want))
            # The font layer names the face asked for and the family given.
            style = want.split("|")[1]
            said = 'd3dx8: font "%s" (height 28) asked for, GDI gives "Liberation Serif %s"' % (family, style)
            k.check(logged == [said], "%s %d %d: logged %r, expected %r" % (family, weight, italic, logged, said))
    finally:
        end_wine()


def faces_in_a_plain_prefix():
    """A prefix without the project's font replacement draws "Times New Roman"
    in Wine's own choice (Liberation Sans); the log line says so."""
    helper = os.environ.get("KORVANE_FACE_CHECK")
    k.check(helper and os.path.exists(helper), "KORVANE_FACE_CHECK does not name face_check.exe")
    prefix = tempfile.mkdtemp(prefix="korvane-plain-prefix-")
    env = dict(wine_env(), WINEPREFIX=prefix, WINEARCH="win64")
    env.pop("DISPLAY", None)
    try:
        subprocess.run(["wine", "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env)
        (family, weight, italic), line, logged = face_lines(helper, env)[0]
        k.check(line.startswith("Liberation Sans|"), "the plain prefix gave %r" % line)
        said = 'd3dx8: font "Times New Roman" (height 28) asked for, GDI gives "Liberation Sans Regular"'
        k.check(logged == [said], "logged %r, expected %r" % (logged, said))
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(prefix, ignore_errors=True)


def file_read():
    """The Windows whole-file reader's own check, in a scratch folder."""
    helper = os.environ.get("KORVANE_FILE_READ_CHECK")
    k.check(helper and os.path.exists(helper), "KORVANE_FILE_READ_CHECK does not name file_read_check.exe")
    folder = tempfile.mkdtemp(prefix="korvane-file-read-")
    end_wine()
    try:
        got = subprocess.run(["wine", helper], cwd=folder, env=wine_env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        k.check(got.returncode == 0, "exit %d: %s" % (got.returncode, got.stdout.strip()))
    finally:
        end_wine()
        shutil.rmtree(folder, ignore_errors=True)


def keyboard_alone_without_a_controller():
    """No controller plugged in: the game loads XInput as it starts, says
    nothing of it (no line, no box) and plays from the keyboard alone."""
    import test_play
    os.environ["KORVANE_WINEDEBUG"] = "-all,+loaddll"
    seen = {}
    base_exit = WineGameRun.__exit__

    def keep_stderr(run, *exc):
        seen["stderr"] = run.stderr()
        return base_exit(run, *exc)
    WineGameRun.__exit__ = keep_stderr
    try:
        test_play.play_screen_keys_and_escape()
    finally:
        WineGameRun.__exit__ = base_exit
        del os.environ["KORVANE_WINEDEBUG"]
    lines = seen["stderr"].splitlines()
    k.check([line for line in lines if "loaddll" in line and "xinput1_4.dll" in line.lower()],
            "the game never loaded xinput1_4.dll: %r" % [line for line in lines if "xinput" in line.lower()])
    # Kept to the end: Wine's XInput thread can outlive an unload and fault.
    k.check(not [line for line in lines if "Unloaded module" in line and "xinput" in line.lower()],
            "the game unloaded XInput: %r" % [line for line in lines if "xinput" in line.lower()])
    # The font layer's line is the one the game always writes.
    others = [line for line in lines if ":loaddll:" not in line and not line.startswith("d3dx8: font ")]
    k.check(not others, "standard error beyond Wine's DLL loads: %r" % others)


# Wine's Direct3D settings the program reads at its start: the program's own
# key, and the one for every program.
PROGRAM_DIRECT3D = r"HKCU\Software\Wine\AppDefaults\korvane3d.exe\Direct3D"
EVERY_DIRECT3D = r"HKCU\Software\Wine\Direct3D"


def reg(*args):
    return subprocess.run(["wine", "reg", *args], env=wine_env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def csmt(key):
    """The csmt value in key, or None."""
    got = reg("query", key, "/v", "csmt")
    if got.returncode != 0:
        return None
    words = [line.split() for line in got.stdout.splitlines() if line.strip().startswith("csmt")]
    return words[0][-1] if words else None


def thread_names(pid):
    """The thread names of pid and of every process under it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    names, todo = [], [pid]
    while todo:
        p = todo.pop()
        todo += children.get(p, [])
        try:
            for task in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/comm" % (p, task)) as f:
                    names.append(f.read().strip())
        except OSError:
            pass
    return names


# Wine's Direct3D command stream, a thread of its own: off for the program
# unless the user chose otherwise, and the registry as it was while it runs
# and after.
COMMAND_STREAM = [
    ("no setting of the user's", None, None, False),
    ("the user's csmt for this program", PROGRAM_DIRECT3D, None, True),
    ("the user's csmt for every program", EVERY_DIRECT3D, None, True),
    ("the user's WINE_D3D_CONFIG", None, "csmt=0x1", True),
]


def command_stream():
    for what, key, config, stream in COMMAND_STREAM:
        end_wine()
        if key:
            k.check(reg("add", key, "/v", "csmt", "/t", "REG_DWORD", "/d", "1", "/f").returncode == 0,
                    "%s: could not set csmt in %s" % (what, key))
        saved = os.environ.pop("WINE_D3D_CONFIG", None)
        if config:
            os.environ["WINE_D3D_CONFIG"] = config
        try:
            with WineGameRun() as run:
                run.wait_intro()
                names = thread_names(run.process.pid)
                k.check(("wined3d_cs" in names) == stream, "%s: the command stream's thread is %s: %s"
                        % (what, "missing" if stream else "there", sorted(set(names))))
                k.check(csmt(PROGRAM_DIRECT3D) == ("0x1" if key == PROGRAM_DIRECT3D else None),
                        "%s: while it plays, the program's csmt is %s" % (what, csmt(PROGRAM_DIRECT3D)))
                run.key("Escape")
                code = run.wait_exit()
                k.check(code == 0, "%s: Escape ended with exit code %d: %s" % (what, code, run.stderr()))
            for other in (PROGRAM_DIRECT3D, EVERY_DIRECT3D):
                want = "0x1" if other == key else None
                k.check(csmt(other) == want, "%s: after it, csmt in %s is %s, not %s"
                        % (what, other, csmt(other), want))
            if not key:
                k.check(reg("query", PROGRAM_DIRECT3D).returncode != 0, "%s: %s was left behind"
                        % (what, PROGRAM_DIRECT3D))
        finally:
            os.environ.pop("WINE_D3D_CONFIG", None)
            if saved is not None:
                os.environ["WINE_D3D_CONFIG"] = saved
            if key == PROGRAM_DIRECT3D:
                reg("delete", PROGRAM_DIRECT3D.rsplit("\\", 1)[0], "/f")
            elif key:
                reg("delete", key, "/v", "csmt", "/f")
            end_wine()


def api_tests():
    """The API tests built for Windows, on the platform's DLLs as Wine gives them."""
    program = os.environ.get("KORVANE_API_TESTS")
    k.check(program and os.path.exists(program), "KORVANE_API_TESTS does not name api_tests.exe")
    end_wine()
    try:
        # No crash debugger: a test that faults ends the run with its code.
        env = dict(wine_env(), WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        got = subprocess.run(["wine", program, "--gtest_color=no"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        sys.stdout.write(got.stdout)
        k.check(got.returncode == 0, "api_tests.exe under Wine: exit %d" % got.returncode)
    finally:
        end_wine()


if __name__ == "__main__":
    which = sys.argv.pop(1)
    if which == "api":
        k.main([("windows api_tests", api_tests)])
    elif which == "face":
        k.main([("windows faces", faces), ("windows faces_in_a_plain_prefix", faces_in_a_plain_prefix)])
    elif which == "file_read":
        k.main([("windows file_read", file_read)])
    elif which == "intro":
        import test_intro
        k.main([("windows intro_picture_and_blinking_prompt", test_intro.intro_picture_and_blinking_prompt)])
    elif which == "play":
        import test_play
        k.main([("windows play_screen_keys_and_escape", test_play.play_screen_keys_and_escape)])
    elif which == "controllers":
        k.main([("windows keyboard_alone_without_a_controller", keyboard_alone_without_a_controller)])
    elif which == "quit":
        import test_quit
        k.main([("windows escape_on_intro", test_quit.escape_on_intro),
                ("windows close_request", test_quit.close_request)])
    elif which == "start_limits":
        import test_start_limits as t
        # Under Wine the system itself searches the folder for a name it
        # lacks: the first missing name is looked for a few times before
        # the folder is listed, and never again after.
        k.main([("windows one file by fifty spellings", t.one_file_by_fifty_spellings),
                ("windows a close request while textures load", t.close_while_textures_load("a close request")),
                ("windows missing names beside a crowded folder",
                 lambda: t.missing_names_beside_a_crowded_folder(most_reads=8))])
    elif which == "command_stream":
        k.main([("windows command_stream", command_stream)])
    elif which == "pace":
        import test_pace
        windows_pace_run = test_pace.pace_command
        test_pace.pace_command = lambda *args: ["wine", *windows_pace_run(*args)]
        k.main([("windows " + name, case) for name, case in test_pace.CASES])
    elif which == "replay":
        k.main([("windows replays across builds", replays_across_builds)])
    elif which == "bad_data":
        name = sys.argv.pop(1)
        k.main([("windows %s missing" % name, bad_data(name))])
    else:
        sys.exit("unknown case " + which)
