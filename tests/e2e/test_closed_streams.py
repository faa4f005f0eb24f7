# The built program started with standard descriptors closed (as `2>&-`
# does): each closed one is /dev/null while it runs, so what it writes to
# standard error (here a model's missing texture, or the fatal text of a
# missing Data file) goes nowhere, and it ends as it would with them open.
import os
import signal

import korvane_e2e as k


def closing(fds):
    def close():
        for fd in fds:
            os.close(fd)
    return close


def without(name):
    return lambda data: os.remove(os.path.join(data, name))


def on_intro(run):
    run.wait_intro()


def check_null(run, fds):
    for fd in fds:
        target = os.readlink("/proc/%d/fd/%d" % (run.process.pid, fd))
        k.check(target == "/dev/null", "descriptor %d is %s, not /dev/null" % (fd, target))


def escape(run):
    run.key("Escape")


def sigterm(run):
    run.process.send_signal(signal.SIGTERM)


def plays_and_quits(fds, quit):
    def run_case():
        # bolt.jpg missing: bullet.x loads untextured, with a line on stderr.
        with k.GameRun(data_edit=without("bolt.jpg"), preexec_fn=closing(fds)) as run:
            on_intro(run)
            check_null(run, fds)
            quit(run)
            code = run.wait_exit()
            k.check(code == 0, "exit code %d, not 0" % code)
    return run_case


def fails_to_start(fds):
    def run_case():
        with k.GameRun(data_edit=without("back.jpg"), preexec_fn=closing(fds)) as run:
            code = run.wait_exit()
            k.check(code == 5, "exit code %d, not 5" % code)
    return run_case


if __name__ == "__main__":
    k.main([("stderr closed, Data/back.jpg missing", fails_to_start([2])),
            ("all three closed, Data/back.jpg missing", fails_to_start([0, 1, 2])),
            ("stderr closed, Escape", plays_and_quits([2], escape)),
            ("stdout and stderr closed, SIGTERM", plays_and_quits([1, 2], sigterm)),
            ("all three closed, Escape", plays_and_quits([0, 1, 2], escape))])
