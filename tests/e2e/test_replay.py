# Recording a run and playing it back with the built program: a scripted
# session replays in step; one changed pass (its checks made again) puts
# the replay out of step at that second; a killed recorder's file replays to
# its cut; the close box ends a playback; files it cannot take end start-up
# with exit code 5 and a message naming the file and the reason; a recording
# that cannot be written leaves the run going; a closed standard error
# changes none of it.
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import korvane_e2e as k
import replay_file as rf

SCRATCH = tempfile.mkdtemp(prefix="korvane-replay-")
SESSION = os.path.join(SCRATCH, "session.rec")


def replayed(path, data_edit=None, env=None):
    """Plays path back unpaced; (exit code, standard error)."""
    with k.GameRun(data_edit=data_edit, env=dict({"KORVANE_REPLAY": path, "KORVANE_PACE_HZ": "0"}, **(env or {}))) as run:
        code = run.wait_exit()
        return code, run.stderr()


def up_after_play(keys):
    """Up held on 30 passes well after the last Enter."""
    returns = [i for i, b in enumerate(keys) if b & rf.KEY_BITS["Return"]]
    return returns and sum(1 for b in keys[returns[-1] + 6:] if b & rf.KEY_BITS["Up"]) >= 30


def recorded_session():
    """A short session recorded at the normal pace: start, climb, fire, quit."""
    if os.path.exists(SESSION):
        return SESSION
    import test_play
    with k.GameRun(env={"KORVANE_RECORD": SESSION, "KORVANE_PACE_HZ": "60"}) as run:
        run.wait_intro()
        run.hold_until("Return", "the play screen", test_play.Screen().shows_icons)
        rf.hold_until_recorded(run, SESSION, "Up", up_after_play)
        run.hold("space", 1.0)
        run.hold("Left", 0.3)
        run.keydown("Escape")
        code = run.wait_exit()
        run.keyup("Escape")
        k.check(code == 0, "the recorded session ended with %d: %s" % (code, run.stderr()))
    return SESSION


def in_step_line(stderr, path):
    found = re.search(r"Replay %s: (\d+) passes, in step(.*)" % re.escape(path), stderr)
    k.check(found, "no closing line in step: %s" % stderr)
    return int(found.group(1)), found.group(2)


def session_replays_in_step():
    path = recorded_session()
    with open(path, "rb") as f:
        data = f.read()
    code, stderr = replayed(path)
    k.check(code == 0, "the replay ended with %d: %s" % (code, stderr))
    count, rest = in_step_line(stderr, path)
    k.check(count == len(rf.passes(data)), "replayed %d passes of %d" % (count, len(rf.passes(data))))
    k.check("passes a second" in rest and "cut" not in rest, "closing line: %r" % rest)
    # A second of passes in 88 bytes: a 10-minute run in about 53 KB.
    body = len(data) - rf.header_size(data)
    k.check(body <= 88 * (count // rf.PASSES_PER_PIECE + 1), "%d bytes for %d passes" % (body, count))


def changed_pass_is_out_of_step_at_its_second():
    path = recorded_session()
    with open(path, "rb") as f:
        data = f.read()
    keys = rf.passes(data)
    # An Up pass well after the Enter that started play: the ship is far
    # from its top bound, so leaving the key out moves it less.
    last_return = max(i for i, (_, b) in enumerate(keys) if b & rf.KEY_BITS["Return"])
    index = next(i for i, (_, b) in enumerate(keys) if i > last_return + 5 and b & rf.KEY_BITS["Up"])
    edited = bytearray(data)
    edited[keys[index][0]] &= ~rf.KEY_BITS["Up"] & 0xFF
    changed = os.path.join(SCRATCH, "changed.rec")
    with open(changed, "wb") as f:
        f.write(rf.remake_checks(edited))
    code, stderr = replayed(changed)
    k.check(code == 3, "the changed replay ended with %d: %s" % (code, stderr))
    second = index // rf.PASSES_PER_PIECE + 1
    k.check(re.search(r"out of step at second %d \(pass \d+\): player[ ,]" % second, stderr),
            "pass %d changed; not out of step at second %d: %s" % (index + 1, second, stderr))


def killed_recorder_replays_to_its_cut():
    path = os.path.join(SCRATCH, "killed.rec")
    with k.GameRun(env={"KORVANE_RECORD": path, "KORVANE_PACE_HZ": "60"}) as run:
        run.wait_intro()
        run.keydown("Return")
        deadline = time.monotonic() + k.WAIT
        while time.monotonic() < deadline and len(rf.pieces(open(path, "rb").read())) < 2:
            time.sleep(0.05)
        run.process.send_signal(signal.SIGKILL)
        run.process.wait()
        run.keyup("Return")
    with open(path, "rb") as f:
        whole = len(rf.pieces(f.read()))
    code, stderr = replayed(path)
    k.check(code == 0, "the cut replay ended with %d: %s" % (code, stderr))
    count, rest = in_step_line(stderr, path)
    k.check(count == whole * rf.PASSES_PER_PIECE, "replayed %d passes of %d whole pieces" % (count, whole))
    k.check("cut after second %d" % whole in rest, "closing line: %r" % rest)


def close_box_ends_a_playback():
    sender = os.environ.get("KORVANE_CLOSE_REQUEST")
    kept = os.environ.get("KORVANE_KEPT_RECORDING")
    k.check(sender and os.path.exists(sender), "KORVANE_CLOSE_REQUEST does not name the close-request sender")
    k.check(kept and os.path.exists(kept), "KORVANE_KEPT_RECORDING does not name the kept recording")
    # At the normal pace the minute takes a minute: the close comes first.
    with k.GameRun(env={"KORVANE_REPLAY": kept, "KORVANE_PACE_HZ": "60"}) as run:
        run.wait_window()
        subprocess.run([sender, run.window], check=True)
        code = run.wait_exit()
        k.check(code == 0, "a playback closed ended with %d: %s" % (code, run.stderr()))
        k.check(re.search(r"Replay %s: stopped at pass \d+ of \d+, in step so far" % re.escape(kept), run.stderr()),
                "no line for the stopped playback: %s" % run.stderr())


def write(name, data):
    path = os.path.join(SCRATCH, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def refused_files():
    with open(recorded_session(), "rb") as f:
        data = f.read()
    first_piece = rf.header_size(data)
    newer = bytearray(data)
    newer[8] = 2
    changed = bytearray(data)
    changed[first_piece + 10] ^= 0x40
    directory = os.path.join(SCRATCH, "a-folder")
    os.makedirs(directory, exist_ok=True)
    fifo = os.path.join(SCRATCH, "fifo.rec")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    huge = os.path.join(SCRATCH, "huge.rec")
    with open(huge, "wb") as f:
        f.write(data)
        f.truncate(17 << 20)

    def other_bullet(folder):
        with open(os.path.join(folder, "bullet.x"), "ab") as f:
            f.write(b"\n")

    with open(os.path.join(k.source_data(), "lives.jpg"), "rb") as f:
        picture = f.read()
    cases = [
        (write("empty.rec", b""), None, "empty"),
        (write("picture.rec", picture), None, "not a recording"),
        (write("newer.rec", bytes(newer)), None, "format version 2 is newer than this program reads (1)"),
        (write("changed.rec", bytes(changed)), None, "damaged: second 1 checksum"),
        (write("header.rec", data[:first_piece - 3]), None, "damaged: it ends inside its header"),
        (SESSION, other_bullet, "made with another Data/bullet.x"),
        (directory, None, "is a directory"),
        (fifo, None, "not a regular file"),
        (huge, None, "file too large"),
        (os.path.join(SCRATCH, "missing.rec"), None, "cannot open"),
    ]
    for path, edit, reason in cases:
        code, stderr = replayed(path, data_edit=edit)
        k.check(code == 5, "%s: exit %d, not 5: %s" % (reason, code, stderr))
        k.check("Replay %s: %s" % (path, reason) in stderr, "%s: message %r" % (reason, stderr))


def unwritable_recording_leaves_the_run_going():
    folder = os.path.join(SCRATCH, "a-folder")
    os.makedirs(folder, exist_ok=True)
    with k.GameRun(env={"KORVANE_RECORD": folder}) as run:
        run.wait_intro()
        run.hold("Escape", 0.2)
        code = run.wait_exit()
        k.check(code == 0, "exit %d: %s" % (code, run.stderr()))
        lines = [line for line in run.stderr().splitlines() if line.startswith("Recording %s:" % folder)]
        k.check(len(lines) == 1 and "the run is not recorded" in lines[0], "lines: %r" % lines)


def closed_standard_error_changes_nothing():
    # Closed, standard error is /dev/null while the game runs: nothing it
    # says lands in the files it writes or stops the files it reads.
    path = recorded_session()
    again = os.path.join(SCRATCH, "again.rec")
    with k.GameRun(env={"KORVANE_REPLAY": path, "KORVANE_RECORD": again, "KORVANE_PACE_HZ": "0"},
                   preexec_fn=lambda: os.close(2)) as run:
        code = run.wait_exit()
        k.check(code == 0, "the replay with standard error closed ended with %d" % code)
    with open(path, "rb") as f:
        count = len(rf.passes(f.read()))
    code, stderr = replayed(again)
    k.check(code == 0 and in_step_line(stderr, again)[0] == count, "the recording made again: %d, %s" % (code, stderr))
    with k.GameRun(env={"KORVANE_REPLAY": os.path.join(SCRATCH, "a-folder")}, preexec_fn=lambda: os.close(2)) as run:
        code = run.wait_exit()
        k.check(code == 5, "a refused replay with standard error closed ended with %d" % code)


CASES = [
    ("session replays in step", session_replays_in_step),
    ("a changed pass is out of step at its second", changed_pass_is_out_of_step_at_its_second),
    ("a killed recorder replays to its cut", killed_recorder_replays_to_its_cut),
    ("the close box ends a playback", close_box_ends_a_playback),
    ("files it cannot take end start-up", refused_files),
    ("an unwritable recording leaves the run going", unwritable_recording_leaves_the_run_going),
    ("closed standard error changes nothing", closed_standard_error_changes_nothing),
]

if __name__ == "__main__":
    try:
        k.main(CASES)
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
