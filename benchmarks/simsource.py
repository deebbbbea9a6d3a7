#!/usr/bin/env python3
"""Memory the simulated camera takes for what a tester sets: a large source picture, a large size.

simsource.py LIB [LIB...]

Each case runs in a child process of its own, which loads the camera library LIB through its
entry points (ctypes), calls fnInit with the case's environment, opens camera 0, waits for five
frames and one more second, and closes it. Prints fnInit's time, the peak resident memory
(VmHWM) and the resident memory after the frames (VmRSS). Give two builds of the library to
compare them in one run. The pictures are made here: PNGs of black pixels (1.2 MB and 187 KB).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CHILD = r'''
import ctypes, sys, threading, time
lib = ctypes.CDLL(sys.argv[1])
CB = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int, ctypes.c_int, ctypes.c_int)
frames = [0]
enough = threading.Event()
def on_frame(data, width, height, size):
    frames[0] += 1
    if frames[0] >= 5:
        enough.set()
cb = CB(on_frame)
start = time.time()
lib.fnInit()
init = time.time() - start
if lib.fnGetCameraCount():
    lib.fnOpenCamera(0, 0)
    lib.fnSetVideoCB(0, cb)
    enough.wait(120)
    time.sleep(1)
    lib.fnCloseCamera(0)
mem = {}
for line in open("/proc/self/status"):
    key, _, value = line.partition(":")
    mem[key] = int(value.split()[0]) // 1024 if key in ("VmHWM", "VmRSS") else None
print("%.2f %d %d %d" % (init, frames[0], mem["VmHWM"], mem["VmRSS"]))
'''


def black_png(path, width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    packer = zlib.compressobj(9)
    row = b"\0" + bytes(width * 3)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def main():
    libs = sys.argv[1:]
    if not libs:
        sys.exit(__doc__)
    folder = tempfile.mkdtemp(prefix="simsource-")
    png20000 = os.path.join(folder, "png20000.png")
    png8000 = os.path.join(folder, "png8000.png")
    black_png(png20000, 20000, 20000)
    black_png(png8000, 8000, 8000)
    cases = [
        ("chart, default sizes", {}),
        ("source 20000x20000 PNG", {"REZERUDUD_SOURCE": png20000}),
        ("source 8000x8000 PNG", {"REZERUDUD_SOURCE": png8000}),
        ("chart at 16384x16384", {"REZERUDUD_RESOLUTIONS": "16384x16384"}),
        ("chart at 7680x4320", {"REZERUDUD_RESOLUTIONS": "7680x4320"}),
    ]
    print("| case | library | fnInit | peak memory | after the frames |")
    print("|---|---|---|---|---|")
    for name, env in cases:
        for lib in libs:
            full = dict(os.environ, REZERUDUD_CAMERA="sim", **env)
            out = subprocess.run([sys.executable, "-c", CHILD, lib], env=full, capture_output=True, text=True)
            try:
                init, _, peak, now = out.stdout.split()
                print("| %s | %s | %s s | %s MB | %s MB |" % (name, lib, init, peak, now))
            except ValueError:
                print("| %s | %s | failed: %s |" % (name, lib, out.stderr.strip().splitlines()[-1:]))
    for path in (png20000, png8000):
        os.remove(path)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
