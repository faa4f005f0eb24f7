# The ways out of the built program, each an orderly shutdown with exit code
# 0: Escape, a window manager's close request, SIGTERM, and another client
# destroying the window; and the way out when the X server goes away in
# play: one line and exit code 6.
import os
import signal
import struct
import subprocess
import time
import zlib

import korvane_e2e as k


def started():
    run = k.GameRun()
    run.wait_intro()
    return run


def finished(run, how):
    code = run.wait_exit()
    k.check(code == 0, "%s ended with exit code %d: %s" % (how, code, run.stderr()))


def escape_on_intro():
    with started() as run:
        run.key("Escape")
        finished(run, "Escape")


def close_request():
    sender = os.environ.get("KORVANE_CLOSE_REQUEST")
    k.check(sender and os.path.exists(sender), "KORVANE_CLOSE_REQUEST does not name the close-request sender")
    with started() as run:
        subprocess.run([sender, run.window], check=True)
        finished(run, "a close request")


def sigterm():
    with started() as run:
        run.process.send_signal(signal.SIGTERM)
        finished(run, "SIGTERM")


def window_destroyed_by_another_client():
    # In play, so presents are on their way to the window as it goes.
    with started() as run:
        run.key("Return")
        subprocess.run(["xdotool", "windowclose", run.window], check=True)
        finished(run, "the window destroyed by another client")
        k.check(run.stderr() == "", "standard error: %r" % run.stderr())


def catches(pid, signum):
    """Whether the process has a handler for the signal (SigCgt in /proc)."""
    with open("/proc/%d/status" % pid) as f:
        caught = [line for line in f if line.startswith("SigCgt:")][0].split()[1]
    return int(caught, 16) & (1 << (signum - 1)) != 0


def sigterm_at_start():
    # As soon as the program catches it, before its window or any Data file.
    with k.GameRun() as run:
        deadline = time.monotonic() + k.WAIT
        while not catches(run.process.pid, signal.SIGTERM):
            k.check(time.monotonic() < deadline, "the program never caught SIGTERM")
        run.process.send_signal(signal.SIGTERM)
        finished(run, "SIGTERM at start-up")


def crowded_ship(data):
    """Replaces ship.x with a model that takes a while to load (one face
    repeated 300,000 times, compressed), and removes enemy1.x, which start-up
    would load next and fail on."""
    body = b"Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 300000;\n" + b"3;0,1,2;," * 300000 + b";}\n"
    with open(os.path.join(data, "ship.x"), "wb") as f:
        f.write(b"xof 0303tzip0032" + struct.pack("<I", len(body) + 16))
        for at in range(0, len(body), 32768):
            block = body[at:at + 32768]
            dictionary = body[max(0, at - 32768):at]
            packer = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=dictionary) if at else \
                zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = packer.compress(block) + packer.flush(zlib.Z_FINISH)
            f.write(struct.pack("<HH", len(block), len(packed) + 2) + b"CK" + packed)
    os.remove(os.path.join(data, "enemy1.x"))


def sigterm_while_loading():
    # Caught before the window and the first model exist, handled when that
    # model is in: start-up ends there, in order, and never reaches the
    # model that is missing.
    with k.GameRun(data_edit=crowded_ship) as run:
        deadline = time.monotonic() + k.WAIT
        while not catches(run.process.pid, signal.SIGTERM):
            k.check(time.monotonic() < deadline, "the program never caught SIGTERM")
        run.process.send_signal(signal.SIGTERM)
        finished(run, "SIGTERM while loading")
        k.check("Error loading" not in run.stderr(), "standard error: %r" % run.stderr())


def processes_in(folder):
    """Processes whose working folder is the given one."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/cwd" % pid) == folder:
                found.append(int(pid))
        except OSError:
            pass
    return found


def x_server_gone():
    # A server of this case's own, so the others keep theirs.
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + server.stdout.readline().decode().strip()
    saved = os.environ["DISPLAY"]
    os.environ["DISPLAY"] = display
    try:
        with started() as run:
            run.key("Return")
            server.terminate()
            server.wait()
            code = run.wait_exit()
            err = run.stderr()
            k.check(code == 6, "exit code %d, not 6: %s" % (code, err))
            k.check(err == "win32: the connection to the X server %s was lost; ending\n" % display,
                    "standard error: %r" % err)
            left = processes_in(run.folder)
            k.check(not left, "still running in the game's folder: %s" % left)
    finally:
        os.environ["DISPLAY"] = saved
        if server.poll() is None:
            server.kill()
            server.wait()


if __name__ == "__main__":
    k.main([("escape_on_intro", escape_on_intro), ("close_request", close_request), ("sigterm", sigterm),
            ("window destroyed by another client", window_destroyed_by_another_client),
            ("sigterm_at_start", sigterm_at_start), ("sigterm_while_loading", sigterm_while_loading),
            ("x_server_gone", x_server_gone)])
