# Start-up against what a user or a hostile Data folder can put in its way:
# a file-size limit, one texture file named by many spellings, many missing
# texture names beside a crowded folder, and a texture name megabytes long.
# Each run ends as it should: the game plays, or a signal ends start-up in
# order, with exit code 0.
import ctypes
import os
import resource
import select
import signal
import struct
import subprocess
import threading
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


# --- files opened, as inotify sees them ---------------------------------------

IN_OPEN = 0x20
_libc = ctypes.CDLL(None, use_errno=True)


class Opens:
    """Counts the opens of the files in a folder (or of the folder itself),
    read as they come: inotify folds an event into the one before it while
    that one is unread, so a count is at least the opens made a moment
    apart."""

    def __init__(self, path):
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        k.check(self.fd >= 0, "no inotify: errno %d" % ctypes.get_errno())
        k.check(_libc.inotify_add_watch(self.fd, path.encode(), IN_OPEN) >= 0,
                "cannot watch %s: errno %d" % (path, ctypes.get_errno()))
        self.names = []
        self.stopping = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            stopping = self.stopping
            if select.select([self.fd], [], [], 0.1)[0]:
                data = os.read(self.fd, 1 << 20)
                at = 0
                while at < len(data):
                    length = struct.unpack_from("iIII", data, at)[3]
                    self.names.append(data[at + 16:at + 16 + length].rstrip(b"\0").decode())
                    at += 16 + length
            elif stopping:
                return

    def wait_first(self, run):
        while not self.names:
            k.check(run.process.poll() is None, "the program ended before it opened anything: %s" % run.stderr())
            time.sleep(0.01)

    def close(self):
        self.stopping = True
        self.reader.join()
        os.close(self.fd)
        return self.names


def model_naming(names):
    """A text .x of one triangle per material, material i naming names[i]."""
    count = len(names)
    faces = ",".join("3;0,1,2;" for _ in range(count))
    listing = ",".join(str(i) for i in range(count))
    materials = "".join('  Material { 1;1;1;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { "%s"; } }\n' % name
                        for name in names)
    return ("xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n %d; %s;\n"
            " MeshMaterialList { %d; %d; %s;;\n%s }\n}\n" % (count, faces, count, count, listing, materials))


def slow_png(inflated=200 * 1024 * 1024):
    """A 64 x 64 grey PNG whose image data go on inflating to `inflated`
    bytes: each read of it takes a good part of a second."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    packer = zlib.compressobj(9)
    data = packer.compress(b"\0" * (64 * 65))
    block = b"\0" * (1 << 20)
    for _ in range(inflated >> 20):
        data += packer.compress(block)
    data += packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


SPELLINGS = ["Data/t.png", "./Data/t.png", "Data\\t.png", "data/T.PNG", "Data/./t.png", "Data//t.png",
             "Data/../Data/t.png", ".\\DATA\\t.png"]


def spellings(count):
    """`count` spellings of Data/t.png: the ones above, then ./ repeated."""
    names = list(SPELLINGS)
    while len(names) < count:
        names.append("./" * (len(names) - len(SPELLINGS) + 2) + "Data/t.png")
    return names[:count]


def one_file_by_fifty_spellings():
    # The file is read once: by the loader, and for its header before it.
    watched = {}

    def edit(data):
        with open(os.path.join(data, "t.png"), "wb") as f:
            f.write(slow_png())
        with open(os.path.join(data, "ship.x"), "w") as f:
            f.write(model_naming(spellings(50)))
        watched["opens"] = Opens(os.path.join(data, "t.png"))

    with k.GameRun(data_edit=edit) as run:
        escape_from_intro(run, "a file named 50 ways")
        opens = len(watched["opens"].close())
        k.check(opens <= 2, "Data/t.png was opened %d times" % opens)


def heavy_textures(data):
    os.mkdir(os.path.join(data, "heavy"))
    picture = slow_png()
    names = []
    for i in range(50):
        names.append("Data/heavy/t%02d.png" % i)
        with open(os.path.join(data, "heavy", "t%02d.png" % i), "wb") as f:
            f.write(picture)
    with open(os.path.join(data, "ship.x"), "w") as f:
        f.write(model_naming(names))


def close_while_textures_load(how):
    # Sent as the first of 50 slow texture files is opened: start-up ends
    # after the file in hand, long before the last.
    def run_case():
        watched = {}

        def edit(data):
            heavy_textures(data)
            watched["opens"] = Opens(os.path.join(data, "heavy"))

        with k.GameRun(data_edit=edit) as run:
            opens = watched["opens"]
            opens.wait_first(run)
            if how == "SIGTERM":
                run.process.send_signal(signal.SIGTERM)
            else:
                sender = os.environ.get("KORVANE_CLOSE_REQUEST")
                k.check(sender and os.path.exists(sender), "KORVANE_CLOSE_REQUEST does not name its sender")
                window = k.xdotool("search", "--name", "^%s$" % k.TITLE)
                k.check(window, "no window while the textures load")
                subprocess.run([sender, window[0]], check=True)
            code = run.wait_exit()
            err = run.stderr()
            k.check(code == 0, "%s while textures load: exit code %d: %s" % (how, code, err))
            k.check("Error loading" not in err, "standard error: %r" % err)
            read = sorted(set(opens.close()))
            k.check(len(read) <= 3, "%d texture files read after the %s: %s" % (len(read), how, read))
    return run_case


def crowded_folder(data, files=100000, names=2000):
    crowd = os.path.join(data, "crowd")
    os.mkdir(crowd)
    for i in range(files):
        os.close(os.open(os.path.join(crowd, "f%06d.png" % i), os.O_CREAT | os.O_WRONLY, 0o644))
    # Long unchanged, as a folder of art is.
    settled = time.time() - 3600
    os.utime(crowd, (settled, settled))
    with open(os.path.join(data, "ship.x"), "w") as f:
        f.write(model_naming(["Data/crowd/Missing_%04d.png" % i for i in range(names)]))
    return crowd


def missing_names_beside_a_crowded_folder(most_reads=2):
    # Each name is looked for without regard to case: the folder is read
    # once for all of them, and the model loads untextured.
    watched = {}

    def edit(data):
        watched["opens"] = Opens(crowded_folder(data))

    with k.GameRun(data_edit=edit) as run:
        escape_from_intro(run, "2,000 missing names")
        reads = len(watched["opens"].close())
        k.check(reads <= most_reads, "the crowded folder was read %d times" % reads)
        k.check(run.stderr().count("not loaded") == 2000, "not every missing name was reported")


if __name__ == "__main__":
    k.main([("a file-size limit", file_size_limit),
            ("one file by fifty spellings", one_file_by_fifty_spellings),
            ("SIGTERM while textures load", close_while_textures_load("SIGTERM")),
            ("a close request while textures load", close_while_textures_load("a close request")),
            ("missing names beside a crowded folder", missing_names_beside_a_crowded_folder)])
