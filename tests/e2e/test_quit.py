# The three ways out of the built program, each an orderly shutdown with exit
# code 0: Escape, a window manager's close request, and SIGTERM.
import os
import signal
import subprocess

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


if __name__ == "__main__":
    k.main([("escape_on_intro", escape_on_intro), ("close_request", close_request), ("sigterm", sigterm)])
