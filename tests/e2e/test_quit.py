# The ways out of the built program, each an orderly shutdown with exit code
# 0: Escape, a window manager's close request, SIGTERM, and another client
# destroying the window; and the way out when the X server goes away in
# play: one line and exit code 6.
import os
import signal
import subprocess
import time

import korvane_e2e as k


def started():
    run = k.GameRun()
    run.wait_window()
    intro = k.load_picture(os.path.join(k.source_data(), "intro.jpg"))
    run.wait_for("the intro screen", lambda image: k.mean_abs_diff(image, intro, 0, 0, 744, 500, 4) < 8)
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
            ("sigterm_at_start", sigterm_at_start), ("x_server_gone", x_server_gone)])
