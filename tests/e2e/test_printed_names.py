# Names from the Data files reach standard error escaped: a model's texture
# name with a terminal's escape sequences and a newline, and a model whose
# header carries them, print as \xHH and \n on one line each, so nothing a
# file holds can move the cursor, retitle the terminal or fake a line.
import os

import korvane_e2e as k

HOSTILE = b"\x1b]2;pwned\x07\x1b[2J\nd3dx8: all fine"
ESCAPED = "\\x1b]2;pwned\\x07\\x1b[2J\\nd3dx8: all fine"


def edited(name, change):
    def edit(data):
        path = os.path.join(data, name)
        with open(path, "rb") as f:
            text = f.read()
        with open(path, "wb") as f:
            f.write(change(text))
    return edit


def check_lines(err, expected):
    k.check("\x1b" not in err and "\x07" not in err, "a raw control character on stderr: %r" % err)
    k.check(expected in err.splitlines(), "no line %r in %r" % (expected, err))


def texture_name():
    # The model loads untextured and the game plays.
    hostile = edited("ship.x", lambda text: text.replace(b'"Data/ship_hull.jpg"', b'"Data/' + HOSTILE + b'.jpg"'))
    with k.GameRun(data_edit=hostile) as run:
        # A key sent while the models still load is not seen.
        run.wait_intro()
        run.key("Escape")
        code = run.wait_exit()
        k.check(code == 0, "exit code %d, not 0: %r" % (code, run.stderr()))
        check_lines(run.stderr(), "d3dx8: texture 'Data/%s.jpg' not loaded: cannot open: No such file or directory"
                    % ESCAPED)


def model_header():
    hostile = edited("bullet.x", lambda text: text[:8] + b"\x1b[2J" + text[12:])
    with k.GameRun(data_edit=hostile) as run:
        code = run.wait_exit()
        k.check(code == 5, "exit code %d, not 5: %r" % (code, run.stderr()))
        check_lines(run.stderr(), "d3dx8: Data/bullet.x: byte 8: unknown format '\\x1b[2J'")


if __name__ == "__main__":
    k.main([("a model's texture name", texture_name), ("a model's header", model_header)])
