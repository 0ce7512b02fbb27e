#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into corpus/<target>/.

The structured targets read their input with libFuzzer's FuzzedDataProvider, which
takes integers from the end of the input, most significant byte first, and raw bytes
from the front. Input builds an input the same way, so that each seed is a case worth
starting from: the fake shell's desktop, exact halves, saturation, and so on.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    def __init__(self):
        self.tail = bytearray()  # in the order the target consumes it

    def in_range(self, lo, hi, v):
        span = hi - lo
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        u = v - lo
        assert 0 <= u <= span
        self.tail += u.to_bytes(n, "big") if n else b""
        return self

    def int(self, bits, v):
        lo = -(1 << (bits - 1))
        return self.in_range(lo, lo + (1 << bits) - 1, v)

    def uint(self, bits, v):
        return self.in_range(0, (1 << bits) - 1, v)

    def bool(self, v):
        self.tail.append(1 if v else 0)
        return self

    def bytes(self):
        return bytes(reversed(self.tail))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def command_line():
    seeds = {
        "plain": b"spacelet.exe /u",
        "quoted-program": b'"C:\\Program Files\\Spacelet\\Spacelet.exe" /u',
        "empty-pair": b'spacelet.exe "" /u',
        "stretch": b'prog "a b"c\t"d',
        "nul": b"prog\x01\x20/u\x00/x",
        "unterminated": b'prog "open stretch',
        "pairs-first": b'"" "" prog """x y',
        "used-name": b"FiLlMaRk.ExE",
    }
    for name, data in seeds.items():
        write("fuzz_command_line", name, data)


def disk_figures():
    MiB = 1 << 20

    def measurement(name, first, second):
        i = Input().in_range(0, 2, 0)
        for total, free in (first, second):
            i.int(64, total).in_range(0, 63, 0).int(64, free).in_range(0, 63, 0)
        write("fuzz_disk_figures", name, i.bytes())

    measurement("fake-shell", (999 * MiB, 250 * MiB + MiB // 2), (999 * MiB, 250 * MiB + MiB // 2))
    measurement("exact-eighth", (1024 * 1024, 128 * 1024), (1024 * 1024, 128 * 1024))
    measurement("below-1k", (5000, 100), (1023, 100))
    measurement("cannot-say", (-1, -1), (2048, -1))
    measurement("huge", ((1 << 62) + 12345, (1 << 61) - 1), ((1 << 53) + 7, (1 << 52) + 3))
    measurement("free-above-total", (4096, 8192), (4096, 8192))
    # Extended arithmetic: integers, significands, exponents, signs, a double.
    ext = Input().in_range(0, 2, 2).int(64, -(1 << 63)).int(64, 3).in_range(0, 3, 3).uint(64, (1 << 64) - 1)
    ext.in_range(0, 3, 3).uint(64, 3).in_range(-1100, 1100, 0).in_range(-190, 190, 64).bool(True).bool(False)
    write("fuzz_disk_figures", "extended", ext.bytes() + b"\x00" * 8)


def placement():
    def desktop(name, empty, any_, rect, other, w, h, startup, queried, theme, comp, height, left):
        i = Input().bool(empty).bool(any_).bool(other is None)
        for v in rect:
            i.int(32, v)
        if other is not None:
            for v in other:
                i.int(32, v)
        i.int(32, w).int(32, h)

        def version(v):
            platform, major, minor = v
            i.in_range(0, 3, platform)
            if 4 <= major <= 7:
                i.bool(True).in_range(4, 7, major)
            else:
                i.bool(False).uint(32, major)
            if minor <= 3:
                i.bool(True).in_range(0, 3, minor)
            else:
                i.bool(False).uint(32, minor)

        version(startup)
        i.bool(queried is not None)
        if queried is not None:
            version(queried)
        for outcome, value in (theme, comp):
            i.in_range(0, 2, outcome).int(32, value)
        i.int(32, height).int(32, left)
        write("fuzz_placement", name, i.bytes())

    called = 2
    # Rectangles are Left, Top, Right, Bottom.
    desktop("fake-shell", 1, 1, (0, 580, 800, 600), None, 800, 600, (2, 6, 1), (2, 6, 1),
            (called, 1), (called, 0), 64, 0)
    desktop("classic-xp", 1, 1, (0, 570, 1024, 600), None, 1024, 600, (2, 5, 1), (2, 5, 1),
            (called, 0), (0, 0), 64, 0)
    desktop("composited", 1, 1, (0, 1040, 1920, 1080), None, 1920, 1080, (2, 6, 0), (2, 6, 1),
            (called, 1), (called, 0x101), 64, 0)
    desktop("left-bar", 1, 1, (0, 0, 60, 768), None, 1024, 768, (2, 6, 1), (2, 6, 1),
            (called, 1), (called, 1), 64, 5)
    desktop("two-lookups", 1, 1, (0, 700, 1024, 768), (0, 0, 1024, 30), 1024, 768, (1, 4, 10), None,
            (1, 0), (0, 0), 40, 0)
    desktop("saturate", 1, 1, (-(1 << 31), (1 << 31) - 1, (1 << 31) - 1, -(1 << 31)), None,
            -(1 << 31), (1 << 31) - 1, (2, 5, 0), (2, 7, 0), (called, -1), (called, 1), -(1 << 31), -7)
    desktop("no-taskbar", 0, 0, (0, 0, 0, 0), None, 800, 600, (2, 6, 1), (2, 6, 1),
            (called, 1), (called, 1), 64, 3)


def gauge():
    write("fuzz_gauge", "fill-100-5", Input().in_range(0, 2, 0).bool(True).in_range(0, 100000, 100)
          .bool(True).in_range(0, 100, 5).bytes())
    write("fuzz_gauge", "fill-362-50", Input().in_range(0, 2, 0).bool(True).in_range(0, 100000, 362)
          .bool(True).in_range(0, 100, 50).bytes())
    write("fuzz_gauge", "fill-huge", Input().in_range(0, 2, 0).bool(False).int(32, (1 << 31) - 1)
          .bool(False).int(32, (1 << 31) - 1).bytes())

    def mask(i, w, h, pattern):
        i.in_range(-2, 40, w).in_range(-2, 24, h).bool(True)
        for n in range(max(w, 0) * max(h, 0)):
            kind = pattern(n)
            i.in_range(0, 3, kind)
            if kind >= 2:
                i.uint(8, 128)

    # A 64 x 17 gauge at 37 % with a striped 14 x 9 text, then a repaint in red.
    i = Input().in_range(0, 2, 2)
    mask(i, 14, 9, lambda n: n % 4)
    i.in_range(-3, 64, 64).in_range(-3, 64, 17).uint(8, 255).uint(8, 255).uint(8, 255)
    i.in_range(0, 4, 1).in_range(0, 2, 0).in_range(-3, 120, 37)
    i.in_range(0, 4, 2).uint(8, 255).uint(8, 0).uint(8, 0)
    i.in_range(0, 4, 4)
    i.in_range(0, 4, 0).in_range(0, 2, 0).in_range(-3, 120, 3)
    i.in_range(0, 4, 1).in_range(0, 2, 0).in_range(-3, 120, 2)
    write("fuzz_gauge", "values-and-render", i.bytes())

    # Text larger than a tiny gauge, and a refused maximum.
    i = Input().in_range(0, 2, 2)
    mask(i, 9, 5, lambda n: 1)
    i.in_range(-3, 64, 3).in_range(-3, 64, 3).uint(8, 0).uint(8, 0).uint(8, 0)
    i.in_range(0, 4, 0).in_range(0, 2, 0).in_range(-3, 120, -3)
    i.in_range(0, 4, 4)
    write("fuzz_gauge", "tiny", i.bytes())

    # Black text far off a small image.
    i = Input().in_range(0, 2, 1).in_range(0, 32, 20).in_range(0, 32, 10).uint(8, 10).uint(8, 20).uint(8, 30)
    mask(i, 6, 4, lambda n: 1 + n % 3)
    i.bool(False).int(32, (1 << 31) - 3).bool(True).in_range(-40, 40, -2)
    i.bool(True).in_range(-8, 40, 0).bool(True).in_range(-8, 40, 0)
    i.bool(False).int(32, (1 << 31) - 1).bool(True).in_range(-8, 40, 8)
    write("fuzz_gauge", "black-text", i.bytes())


if __name__ == "__main__":
    command_line()
    disk_figures()
    placement()
    gauge()
    sys.exit(0)
