# The pace table: the game's loop at its default pace for PACE_SECONDS of
# play (default 20), the Linux build and the Windows build under Wine side
# by side, on a quiet machine and beside `stress-ng --cpu 8`, each on every
# core it may use and again held to two of them (taskset; PACE_TWO_CORES
# names them, default the first two), as on a small machine. Each run is
# the pace program (tests/pace) on a display of its own, which the two
# cores hold too, with Wine's server; under Wine, Wine's own count of
# presents (its fps debug channel) is shown beside ours.
# Usage: pace_table.py LINUX_PACE_RUN WINDOWS_PACE_RUN (or "" for none)
# Runs from the folder that holds Data/; WINEPREFIX names the Wine prefix.
import os
import re
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "..", "..", "tests", "support", "with-xvfb.sh")
SECONDS = float(os.environ.get("PACE_SECONDS", "20"))
STRESS = ["stress-ng", "--cpu", "8", "--quiet"]
ALL_CORES = sorted(os.sched_getaffinity(0))
TWO_CORES = os.environ.get("PACE_TWO_CORES") or ",".join(str(c) for c in ALL_CORES[:2])


def run(command, env, wine, cores):
    env = dict(env, COMPAT_UNATTENDED="1")
    env.pop("KORVANE_PACE_HZ", None)  # the default pace
    if wine:
        env.update(WINEDEBUG="fps", WINEDLLOVERRIDES="mscoree,mshtml=")
    pinned = ["taskset", "-c", cores] if cores else []
    got = subprocess.run([*pinned, WITH_XVFB, *(["wine"] if wine else []), command, "play", "%g" % SECONDS], env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         errors="replace")
    if wine:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = dict(word.split("=", 1) for word in got.stdout.split() if "=" in word)
    if got.returncode != 0 or "rate" not in figures:
        sys.exit("pace_table: %s failed (%d): %s" % (command, got.returncode, got.stderr[-2000:]))
    figures = {key: float(value) for key, value in figures.items()}
    if wine:
        # "... wined3d_cs_exec_present ... @ approx 59.99fps": one figure a
        # second and a half or so; the first ones cover the start-up.
        counts = [float(x) for x in re.findall(r"exec_present.*@ approx ([0-9.]+)fps", got.stderr)]
        counts = counts[2:]
        figures["wine_fps"] = sum(counts) / len(counts) if counts else float("nan")
    return figures


def row(build, load, f, goal_p99):
    wine = " (Wine's count %.2f)" % f["wine_fps"] if "wine_fps" in f else ""
    print("| %s, %s | %.2f (%d / %d)%s | %.2f / %.2f / %.2f | %.3f | %.2f / %.2f / %.2f | p99 <= %d |"
          % (build, load, f["rate"], f["second_fewest"], f["second_most"], wine, f["interval_median_ms"],
             f["interval_p99_ms"], f["interval_max_ms"], f["cpu_per_second"], f["late_p99_ms"], f["draw_p99_ms"],
             f["present_p99_ms"], goal_p99), flush=True)


def main():
    linux, windows = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    builds = [("Linux", linux, False)] + ([("Windows under Wine", windows, True)] if windows else [])
    results = []
    for load in ("quiet", "stress"):
        stress = None
        if load == "stress":
            stress = subprocess.Popen(STRESS, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            for cores in (None, TWO_CORES):
                for name, program, wine in builds:
                    machine = "cores %s" % cores if cores else "%d cores" % len(ALL_CORES)
                    print("pace: %s, %s, %s, %g s" % (name, load, machine, SECONDS), file=sys.stderr, flush=True)
                    results.append((name, load, "2 cores" if cores else "%d cores" % len(ALL_CORES),
                                    run(program, os.environ, wine, cores)))
        finally:
            if stress:
                os.killpg(stress.pid, signal.SIGTERM)
                stress.wait()
    with open("/proc/loadavg") as f:
        load_average = f.read().split()[0]
    print("\nThe pace at the default rate, 60 passes a second: %g s of play a run (LP_NUM_THREADS=%s, "
          "load average %s at the end)\n" % (SECONDS, os.environ.get("LP_NUM_THREADS", "unset"), load_average))
    print("| build, machine | passes/s (fewest / most in a whole second) | interval between presents, "
          "median / p99 / longest, ms | processor s per s of play, every thread | p99 ms: woke late / update "
          "and draw / present | goal |")
    print("|---|---|---|---|---|---|")
    for name, load, machine, f in results:
        row(name, "%s, %s" % (machine, "quiet" if load == "quiet" else "beside stress-ng --cpu 8"), f,
            20 if load == "quiet" else 25)
    print("\nThe processor time here is for a pace held with the LP_NUM_THREADS above; the goal of 0.30 s a "
          "second is the Linux program's as a player starts it, in the main table, and on two cores, where "
          "llvmpipe takes two threads by itself, in the rows held to two. Under Wine most of it is Wine's own "
          "device drawing with llvmpipe (the program turns Wine's command stream off for itself: "
          "docs/windows.md).")


if __name__ == "__main__":
    main()
