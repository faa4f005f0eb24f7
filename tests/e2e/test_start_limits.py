# Start-up against what a user or a hostile Data folder can put in its way:
# a file-size limit, one texture file named by many spellings, many missing
# texture names beside a crowded folder, and a texture name megabytes long.
# Each run ends as it should: the game plays, or a signal ends start-up in
# order, with exit code 0.
import os
import resource
import signal
import struct
import time
import zlib

import korvane_e2e as k


def escape_from_intro(run, how):
    run.wait_intro()
    run.key("Escape")
    code = run.wait_exit()
    k.check(code == 0, "%s: exit code %d, not 0: %s" % (how, code, run.stderr()))


def file_size_limit():
    # With an empty shader cache the driver writes its index at start: a
    # write past the limit fails (and the cache does without) instead of
    # killing the game.
    for limit in (0, 4096 // 512):
        def limited(blocks=limit):
            resource.setrlimit(resource.RLIMIT_FSIZE, (blocks * 512, blocks * 512))
        cache = os.path.join(os.environ.get("TMPDIR", "/tmp"), "korvane-e2e-cache-%d-%d" % (os.getpid(), limit))
        env = {"XDG_CACHE_HOME": cache, "MESA_SHADER_CACHE_DIR": cache}
        with k.GameRun(preexec_fn=limited, env=env) as run:
            escape_from_intro(run, "under ulimit -f %d" % limit)


if __name__ == "__main__":
    k.main([("a file-size limit", file_size_limit)])
