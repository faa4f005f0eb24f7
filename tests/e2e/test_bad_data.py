# Start-up with one Data file missing, empty, cut short, garbled, a FIFO, too
# big for a memory limit, (models) a compressed file that would expand past
# the reader's limit or one past its size limit, or (pictures) larger than
# the device takes or claiming more pixels than its data can hold: the
# program ends with exit code 5 and a message on stderr that names the file.
# Usage: test_bad_data.py <file in Data/>
import os
import resource
import struct
import subprocess
import sys
import zlib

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


def fifo(path):
    # Nobody ever writes to it: a reader that waits for data waits forever.
    os.remove(path)
    os.mkfifo(path)


BLOCK = 32768
INFLATE_LIMIT = 256 * 1024 * 1024


def compressed_model(path, inflated, declared=None):
    """A compressed text .x whose blocks inflate to `inflated` bytes of
    spaces (the block headers are what the reader checks first)."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = packer.compress(b" " * BLOCK) + packer.flush(zlib.Z_FINISH)
    blocks = inflated // BLOCK
    body = struct.pack("<HH", BLOCK, len(block) + 2) + b"CK" + block
    with open(path, "wb") as f:
        f.write(b"xof 0303tzip0032")
        f.write(struct.pack("<I", declared if declared is not None else blocks * BLOCK + 16))
        f.write(body * blocks)


def expanding_past_the_limit(path):
    # It declares a modest size; its blocks go on past the limit.
    compressed_model(path, INFLATE_LIMIT + BLOCK, declared=1024 * 1024)


def declaring_4_gb(path):
    compressed_model(path, 64 * BLOCK, declared=0xFFFFFFFF)


def two_gb_uncompressed(path):
    # Sparse: refused by its size, never read.
    with open(path, "wb") as f:
        f.write(b"xof 0303txt 0032\n")
        f.truncate(2 * 1024 * 1024 * 1024)


def flat_jpeg(coding, width, height, path):
    maker = os.environ.get("KORVANE_FLAT_JPEG")
    k.check(maker and os.path.exists(maker), "KORVANE_FLAT_JPEG does not name the flat JPEG writer")
    subprocess.run([maker, coding, str(width), str(height), path], check=True)


def big_for_memory(path):
    """A file that is sound but needs far more memory than the limit leaves:
    a model inflating to 254 MB, or a picture of the device's largest size
    (256 MB of pixels, and as much again for its texture) in 1 MB."""
    if path.endswith(".x"):
        compressed_model(path, INFLATE_LIMIT - 64 * BLOCK)
    else:
        flat_jpeg("huffman", 8192, 8192, path)


def wider_than_the_device(path):
    flat_jpeg("huffman", 16384, 16, path)


def arithmetic_coded_8192_square(path):
    # A few hundred bytes of sound data.
    flat_jpeg("arithmetic", 8192, 8192, path)


# One malloc arena: the address space then follows what is allocated. Each
# thread's arena reserves 64 MB or not as the threads happen to meet, which
# the machine's load decides, and a limit measured without this moved with it.
ONE_ARENA = {"MALLOC_ARENA_MAX": "1"}


def peak_memory_of_a_good_start():
    """The address space a start-up with good Data reaches, read once the
    intro is on the screen."""
    with k.GameRun(env=ONE_ARENA) as run:
        run.wait_intro()
        with open("/proc/%d/status" % run.process.pid) as f:
            peak = [line for line in f if line.startswith("VmPeak:")][0]
        return int(peak.split()[1]) * 1024


def memory_limited_start(name, edit):
    """Under a limit 64 MB above a good start's peak, the oversized file
    cannot be had: its load fails as out of memory, nothing else does."""
    limit = peak_memory_of_a_good_start() + 64 * 1024 * 1024

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    return k.GameRun(data_edit=lambda data: edit(os.path.join(data, name)), preexec_fn=limited, env=ONE_ARENA)


EDITS = [("missing", os.remove, None), ("empty", empty, None), ("cut short", cut_short, None),
         ("garbled", garble, None), ("a FIFO", fifo, "not a regular file")]
# A picture's memory runs out where the device makes its texture; the
# loader reports that as out of memory too.
MEMORY_EDITS = {".x": ("too big for a memory limit", big_for_memory, "out of memory"),
                ".jpg": ("too big for a memory limit", big_for_memory, "out of memory")}
MODEL_EDITS = [("expanding past the limit", expanding_past_the_limit, "limit of 268435456 bytes"),
               ("declaring 4 GB", declaring_4_gb, "limit of 268435456 bytes"),
               ("2 GB uncompressed", two_gb_uncompressed, "file too large (2147483648 bytes, at most 268435456)")]
# Refused from the header, before anything the picture's size is allocated.
PICTURE_EDITS = [("larger than the device takes", wider_than_the_device,
                  "picture too large (16384 x 16; at most 8192 x 8192)"),
                 ("arithmetic-coded, 8192 x 8192 in a few hundred bytes", arithmetic_coded_8192_square,
                  "data too short for a 8192 x 8192 picture")]


def case(name, how, edit, reason):
    def run_case():
        if edit is big_for_memory:
            game = memory_limited_start(name, edit)
        else:
            game = k.GameRun(data_edit=lambda data: edit(os.path.join(data, name)))
        with game as run:
            code = run.wait_exit()
            err = run.stderr()
            k.check(code == 5, "exit code %d, not 5; stderr: %s" % (code, err))
            k.check("Data/" + name in err, "stderr does not name Data/%s: %r" % (name, err))
            if reason:
                k.check(reason in err, "stderr does not say %r: %r" % (reason, err))
    return run_case


if __name__ == "__main__":
    name = sys.argv.pop(1)
    edits = EDITS + [MEMORY_EDITS[os.path.splitext(name)[1]]] + (MODEL_EDITS if name.endswith(".x") else PICTURE_EDITS)
    k.main([("%s %s" % (name, how), case(name, how, edit, reason)) for how, edit, reason in edits])
