# The kept minute of play (minute.rec) replayed unpaced, the game's own
# benchmark: passes a second as the program's closing line gives them, and
# processor time per pass (the program's own, start-up included) from the
# resource use of the finished process. Three runs of each build, the median.
#   replay_bench.py LINUX_PROGRAM [WINDOWS_PROGRAM]
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RECORDING = os.path.join(HERE, "minute.rec")
RUNS = int(os.environ.get("REPLAY_RUNS", "3"))


def run_once(command, env, folder):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, errors="replace")
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    found = re.search(r"Replay \S+: (\d+) passes, in step, (\d+) passes a second", done.stderr)
    if done.returncode != 0 or not found:
        sys.exit("replay bench: %s ended with %d: %s" % (command[-1], done.returncode, done.stderr[-1500:]))
    passes, rate = int(found.group(1)), int(found.group(2))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return rate, cpu / passes * 1e3, passes


def measure(name, command, extra_env):
    folder = tempfile.mkdtemp(prefix="korvane-replay-bench-")
    try:
        shutil.copytree(os.path.join(ROOT, "Data"), os.path.join(folder, "Data"))
        shutil.copy(RECORDING, os.path.join(folder, "minute.rec"))
        env = dict(os.environ, KORVANE_REPLAY="minute.rec", KORVANE_PACE_HZ="0", COMPAT_UNATTENDED="1",
                   **extra_env)
        results = [run_once(command, env, folder) for _ in range(RUNS)]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    rate = statistics.median(r[0] for r in results)
    cpu = statistics.median(r[1] for r in results)
    print("| %-22s | %6d | %9.0f | %14.3f |" % (name, results[0][2], rate, cpu), flush=True)


def main():
    print("Replay of bench/replay/minute.rec, unpaced (median of %d runs)" % RUNS)
    print("| build                  | passes | passes/s  | CPU ms / pass  |")
    print("|------------------------|--------|-----------|----------------|")
    measure("Linux", [sys.argv[1]], {})
    if len(sys.argv) > 2 and sys.argv[2]:
        measure("Windows, under Wine", ["wine", sys.argv[2]], {"WINEDEBUG": "-all,+debugstr"})
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("(CPU is the program's own, start-up included; under Wine, not the Wine server's.)")


main()
