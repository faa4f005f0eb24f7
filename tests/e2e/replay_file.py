# The replay format as a tool reads it (docs/replay-format.md): where each
# pass's byte is, and the checks made again after an edit; and a key held
# until a recording being written holds what a test wants.
import struct
import time
import zlib

PASSES_PER_PIECE = 60
DIGEST_BYTES = 20
KEY_BITS = {"read": 0x01, "Escape": 0x02, "Return": 0x04, "space": 0x08,
            "Up": 0x10, "Left": 0x20, "Right": 0x40, "Down": 0x80}


def header_size(data):
    return struct.unpack_from("<H", data, 10)[0]


def pieces(data):
    """(offset, kind, count) of each whole piece."""
    at, found = header_size(data), []
    while at + 4 <= len(data):
        kind, count = data[at], data[at + 1]
        size = 4 + count + DIGEST_BYTES + 4
        if at + size > len(data):
            break
        found.append((at, kind, count))
        at += size
    return found


def passes(data):
    """Each pass's byte, with its offset in the file."""
    return [(at + 4 + i, data[at + 4 + i]) for at, _, count in pieces(data) for i in range(count)]


def remake_checks(data):
    """Every check made again: the CRC-32 of the bytes before it, checks left out."""
    data = bytearray(data)
    size = header_size(data)
    crc = zlib.crc32(bytes(data[:size - 4]))
    struct.pack_into("<I", data, size - 4, crc)
    for at, _, count in pieces(data):
        crc = zlib.crc32(bytes(data[at:at + 2]), crc)
        struct.pack_into("<H", data, at + 2, crc & 0xFFFF)
        end = at + 4 + count + DIGEST_BYTES
        crc = zlib.crc32(bytes(data[at + 4:end]), crc)
        struct.pack_into("<I", data, end, crc)
    return bytes(data)


def build(data):
    """The build that made the recording, as its header names it."""
    at = 17
    return data[at + 1:at + 1 + data[at]].decode("ascii", "replace")


def recorded_keys(path):
    """Each whole pass's key byte in the recording as written so far."""
    try:
        with open(path, "rb") as f:
            return [b for _, b in passes(f.read())]
    except (OSError, IndexError, struct.error):
        return []


def hold_until_recorded(run, path, name, enough):
    """Holds a key until the recording, written a second at a time, holds
    the passes wanted: a loaded machine may run the game's passes late."""
    import korvane_e2e as k
    run.keydown(name)
    try:
        deadline = time.monotonic() + k.WAIT
        while not enough(recorded_keys(path)):
            k.check(run.process.poll() is None, "the recorder ended while %s was held: %s" % (name, run.stderr()))
            k.check(time.monotonic() < deadline, "the recording never held what %s was held for" % name)
            time.sleep(0.05)
    finally:
        run.keyup(name)
