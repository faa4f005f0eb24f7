# The built program under a 64 KB stack limit (`ulimit -s 64`): the
# threads it starts for its own work have stacks of their own size, so it
# starts, shows the intro, and quits with Escape, exit code 0.
import resource

import korvane_e2e as k

STACK_LIMIT = 64 * 1024


def small_stack():
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    resource.setrlimit(resource.RLIMIT_STACK, (STACK_LIMIT, hard))


def plays_and_quits():
    with k.GameRun(preexec_fn=small_stack) as run:
        run.wait_intro()
        run.key("Escape")
        code = run.wait_exit()
        k.check(code == 0, "exit code %d, not 0: %s" % (code, run.stderr()))
        k.check(run.stderr() == "", "standard error: %r" % run.stderr())


if __name__ == "__main__":
    k.main([("a 64 KB stack limit: plays and quits", plays_and_quits)])
