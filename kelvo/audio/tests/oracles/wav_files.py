"""Writes WAV files into a folder and, for each, what a reader must make of
it: the samples Python's wave module reads back, or "error" for files that
are not in the canonical 44-byte layout.

Output, one block per file:
    <name> ok <rate> <channels> <bits> <frames>
    <the interleaved integer samples on one line>
or
    <name> error <rate the header carries, or 0>
"""
import os
import random
import struct
import subprocess
import sys
import wave


def python_file(folder, name, channels, width, frames, rate=8000):
    path = os.path.join(folder, name)
    rnd = random.Random(name)
    if width == 1:
        data = bytes(rnd.randrange(256) for _ in range(frames * channels))
    else:
        values = [rnd.randrange(-32768, 32768) for _ in range(frames * channels)]
        values[:2] = [-32768, 32767][: len(values)]
        data = struct.pack("<%dh" % len(values), *values)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(data)
    return path


def expected(path):
    with open(path, "rb") as f:
        head = f.read(44)
    canonical = (len(head) == 44 and head[12:16] == b"fmt " and struct.unpack("<I", head[16:20])[0] == 16
                 and head[36:40] == b"data" and struct.unpack("<H", head[20:22])[0] == 1)
    if not canonical:
        return None
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width == 1:
        samples = list(raw)
    else:
        samples = list(struct.unpack("<%dh" % (len(raw) // 2), raw))
    return rate, channels, width * 8, frames, samples


def raw_file(folder, name, header, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(header + data)
    return path


def header(channels=1, bits=16, rate=8000, data_size=8, fmt_size=16, tag=1, extra=b"", chunk=b""):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits) + extra
    return (b"RIFF" + struct.pack("<I", (36 + data_size) & 0xFFFFFFFF) + b"WAVE" + b"fmt " + struct.pack("<I", fmt_size) + fmt
            + chunk + b"data" + struct.pack("<I", data_size))


def main(folder):
    out = []

    def report(name, path):
        e = expected(path)
        if e is None:
            out.append("%s error 0" % name)
            return
        rate, channels, bits, frames, samples = e
        out.append("%s ok %d %d %d %d" % (name, rate, channels, bits, frames))
        out.append(" ".join(str(s) for s in samples))

    for width in (1, 2):
        for channels in range(1, 6):
            for frames in (1, 3, 7, 100):
                name = "py_%d_%d_%d.wav" % (width * 8, channels, frames)
                report(name, python_file(folder, name, channels, width, frames))
    report("py_16_2_48000.wav", python_file(folder, "py_16_2_48000.wav", 2, 2, 48000, 48000))

    for channels in (1, 2, 3):
        for bits in (8, 16):
            name = "sox_%d_%d.wav" % (bits, channels)
            path = os.path.join(folder, name)
            subprocess.run(["sox", "-q", "-n", "-r", "11025", "-c", str(channels), "-b", str(bits), "-e",
                            "signed-integer" if bits == 16 else "unsigned-integer", path, "synth", "0.003",
                            "sine", "440"], check=True)
            report(name, path)

    samples = struct.pack("<4h", 1, 2, 3, 4)
    # Other layouts, cut files and absurd sizes: no samples; the rate is known once the format passed.
    cases = [
        ("extra_chunk.wav", header(chunk=b"LIST" + struct.pack("<I", 4) + b"INFO"), samples, 0),
        ("extensible.wav", header(fmt_size=40, tag=0xFFFE, extra=struct.pack("<H", 22) + bytes(22)), samples, 0),
        ("float.wav", header(bits=32, tag=3), samples, 0),
        ("fmt18.wav", header(fmt_size=18, extra=b"\0\0"), samples, 0),
        ("bits24.wav", header(bits=24, rate=22050, data_size=6), samples[:6], 22050),
        ("truncated.wav", header(data_size=4000), samples, 8000),
        ("absurd.wav", header(data_size=0xFFFFFFF0), samples, 8000),
        ("no_channels.wav", header(channels=0), samples, 8000),
        ("no_frames.wav", header(data_size=1), samples, 8000),
        ("short.wav", header()[:40], b"", 0),
    ]
    for name, head, data, rate in cases:
        raw_file(folder, name, head, data)
        out.append("%s error %d" % (name, rate))
    # A data size that is no whole number of frames drops the last partial frame.
    raw_file(folder, "partial.wav", header(channels=2, data_size=6), samples)
    out.append("partial.wav ok 8000 2 16 1")
    out.append("1 2")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
