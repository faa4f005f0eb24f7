# Start-up with one Data file missing, empty, cut short or garbled: the
# program ends with exit code 5 and a message on stderr that names the file.
# Usage: test_bad_data.py <file in Data/>
import os
import sys

import korvane_e2e as k


def garble(path):
    with open(path, "rb") as f:
        data = f.read()
    # Keep the format's opening so the loader gets past its first check.
    head = b"xof 0303txt 0032\n" if path.endswith(".x") else b"\xff\xd8\xff\xe0"
    noise = bytes((i * 97 + 13) % 251 for i in range(max(64, len(data) - len(head))))
    with open(path, "wb") as f:
        f.write(head + noise)


def cut_short(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])


def empty(path):
    open(path, "wb").close()


EDITS = [("missing", os.remove), ("empty", empty), ("cut short", cut_short), ("garbled", garble)]


def case(name, edit):
    def run_case():
        with k.GameRun(data_edit=lambda data: edit(os.path.join(data, name))) as run:
            code = run.wait_exit()
            err = run.stderr()
            k.check(code == 5, "exit code %d, not 5; stderr: %s" % (code, err))
            k.check("Data/" + name in err, "stderr does not name Data/%s: %r" % (name, err))
    return run_case


if __name__ == "__main__":
    name = sys.argv.pop(1)
    k.main([("%s %s" % (name, how), case(name, edit)) for how, edit in EDITS])
