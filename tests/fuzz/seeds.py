#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that read their input through
FuzzedDataProvider (integers taken from the end, raw bytes from the front), so
each seed below says in plain words what it stands for. Run from anywhere:
    python3 tests/fuzz/seeds.py
The text seeds (set.ini, registry.ini) and the JPEG frames are plain files."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    """Integers in the order the target consumes them, and the raw front part."""

    def __init__(self):
        self.tail = []  # bytes in consumption order
        self.front = b""

    def uint(self, value, nbytes):
        # The provider builds an integer from its bytes taken last to first, most
        # significant first.
        self.tail += list(value.to_bytes(nbytes, "big"))
        return self

    def range_(self, value, lo, hi):
        span, n = hi - lo, 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        return self.uint(value - lo, n)

    def bool_(self, flag):
        return self.uint(1 if flag else 0, 1)

    def int32(self, value):
        return self.uint((value + 2**31) % 2**32, 4)

    def u32(self, value):
        return self.uint(value, 4)

    def data(self):
        return self.front + bytes(reversed(self.tail))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# fuzz_raw_frame: table index, width, height, pitch, capacity, bytes used, depth, buffer.
# Table order: YUYV UYVY NV12 YU12 MJPG JPEG H264 BGR3 RGB3 XR24 AR24 BGR4.
def raw(index, w, h, pitch, capacity, used, out32, buffer):
    s = Seed().range_(index, 0, 11)
    for v in (w, h):
        s.bool_(True).range_(v, -2, 80)
    if pitch:
        s.bool_(False).u32(pitch)
    else:
        s.bool_(True)
    s.range_(capacity, 0, 1 << 16).u32(used).bool_(out32)
    s.front = buffer
    return s.data()


def pattern(n):
    return bytes((i * 37 + 11) % 256 for i in range(n))


write("fuzz_raw_frame", "yuyv-4x2", raw(0, 4, 2, 0, 16, 16, False, pattern(16)))
write("fuzz_raw_frame", "yuyv-2x2-pitch8-rgb32", raw(0, 2, 2, 8, 8, 12, True, pattern(12)))
write("fuzz_raw_frame", "nv12-4x2", raw(2, 4, 2, 0, 12, 12, False, pattern(12)))
write("fuzz_raw_frame", "yu12-4x4-pitch6", raw(3, 4, 4, 6, 24, 36, False, pattern(36)))
write("fuzz_raw_frame", "bgr3-3x2", raw(7, 3, 2, 0, 24, 18, False, pattern(18)))
write("fuzz_raw_frame", "rgb3-3x2-rgb32", raw(8, 3, 2, 0, 24, 18, True, pattern(18)))
write("fuzz_raw_frame", "xr24-2x2", raw(9, 2, 2, 0, 16, 16, False, pattern(16)))
write("fuzz_raw_frame", "mjpg-whole", raw(4, 8, 8, 0, 64, 20, False, pattern(20)))


# fuzz_v4l2_formats: each ioctl answer starts with a byte (0: EINVAL, else an answer).
class Kernel(Seed):
    def answer(self):
        return self.range_(1, 0, 15)

    def fail(self):
        return self.range_(0, 0, 15)

    def fmt(self, table_index):
        return self.answer().bool_(True).range_(table_index, 0, 11)

    def length(self, v):
        return self.bool_(True).range_(v, 0, 4096)

    def fraction(self, num, den):
        return self.bool_(True).range_(num, 0, 2).bool_(True).range_(den, 0, 120)

    def size_type(self, t):  # 1 discrete, 2 continuous, 3 step-wise
        return self.bool_(True) if t == 1 else self.bool_(False).range_(t, 0, 4)

    def discrete(self, w, h):
        return self.answer().size_type(1).length(w).length(h)

    def stepwise(self, t, minw, maxw, stepw, minh, maxh, steph):
        self.answer().size_type(t)
        for v in (minw, maxw, stepw, minh, maxh, steph):
            self.length(v)
        return self

    def interval(self, num, den):
        return self.answer().size_type(1).fraction(num, den)

    def interval_range(self, shortest, longest):
        return self.answer().size_type(3).fraction(*shortest).fraction(*longest).fraction(1, 1)


k = Kernel()
k.fmt(0).discrete(640, 480).interval(1, 30).interval(1, 15).fail()
k.discrete(320, 240).interval(1, 30).fail().fail()
k.fmt(4).discrete(1280, 720).interval(1, 30).fail().fail().fail()
write("fuzz_v4l2_formats", "yuyv-and-mjpg-discrete", k.data())

k = Kernel()
k.fmt(0).stepwise(3, 160, 1920, 16, 120, 1080, 8).interval_range((1, 60), (1, 5)).fail()
for _ in range(11):
    k.interval(1, 30).fail()
write("fuzz_v4l2_formats", "yuyv-stepwise", k.data())

k = Kernel()
k.fmt(7).stepwise(2, 1, 4096, 1, 1, 2160, 1).fail()
for _ in range(11):
    k.fail().answer().uint(1, 1).fraction(1, 25)  # no intervals: the current rate
k.fail()
write("fuzz_v4l2_formats", "bgr3-continuous-current-rate", k.data())

k = Kernel()
k.fmt(8).fail()  # no sizes: the size the driver settles on
k.answer().bool_(False).length(640).length(480)  # G_FMT
k.answer().bool_(False).length(800).length(600)  # TRY_FMT
k.interval(1, 10).fail().fail()
write("fuzz_v4l2_formats", "rgb3-settled-size", k.data())
