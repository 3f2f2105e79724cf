#!/usr/bin/env python3
"""The built-in image emitter refuses images of another size and digests that do not match the
embedded s4.sfc, naming the file; with good input it takes each image in by .incbin and writes
the digests computed from s4.sfc."""
import hashlib
import os
import subprocess
import sys
import tempfile
import zlib

emitter = sys.argv[1]
failures = []


def run(out, *args):
    return subprocess.run([sys.executable, emitter, out, *args], capture_output=True, text=True)


with tempfile.TemporaryDirectory() as d:
    good = os.path.join(d, "s4.sfc")
    data = bytes((i * 7) & 0xFF for i in range(1048576))
    open(good, "wb").write(data)
    short = os.path.join(d, "s3.sfc")
    open(short, "wb").write(b"\0" * 1048575)
    sha = hashlib.sha256(data).hexdigest()
    crc = f"{zlib.crc32(data) & 0xFFFFFFFF:08x}"

    r = run(os.path.join(d, "a"), "s4.sfc=" + good, "s3.sfc=" + short)
    if r.returncode == 0 or short not in r.stderr or "1048575 bytes" not in r.stderr:
        failures.append("a short image is refused naming the file: " + r.stderr)
    r = run(os.path.join(d, "b"), "--sha256", "0" * 64, "s4.sfc=" + good)
    if r.returncode == 0 or good not in r.stderr:
        failures.append("a differing SHA-256 is refused: " + r.stderr)
    r = run(os.path.join(d, "c"), "--crc32", "xyz", "s4.sfc=" + good)
    if r.returncode == 0:
        failures.append("a malformed CRC-32 is refused")
    r = run(os.path.join(d, "e"), "--sha256", sha.upper(), "--crc32", crc, "s4.sfc=" + good)
    cpp = open(os.path.join(d, "e", "builtin_images.cpp")).read() if r.returncode == 0 else ""
    asm = open(os.path.join(d, "e", "builtin_images.S")).read() if r.returncode == 0 else ""
    if f'"{sha}"' not in cpp or f'"{crc}"' not in cpp or f'.incbin "{good}"' not in asm:
        failures.append("good input: digests and .incbin: " + r.stderr)
    s1 = os.path.join(d, "s1.sfc")
    open(s1, "wb").write(data[::-1])
    s1_crc = f"{zlib.crc32(data[::-1]) & 0xFFFFFFFF:08x}"
    r = run(os.path.join(d, "g"), "s1.sfc=" + s1)
    cpp = open(os.path.join(d, "g", "builtin_images.cpp")).read() if r.returncode == 0 else ""
    if f'builtin_s1_crc32 = "{s1_crc}"' not in cpp:
        failures.append("the Stadium 1 checksum comes from the embedded s1.sfc: " + r.stderr)
    r = run(os.path.join(d, "h"), "--s1-crc32", "0" * 8, "s1.sfc=" + s1)
    if r.returncode == 0 or s1 not in r.stderr:
        failures.append("a Stadium 1 checksum that differs from the embedded s1.sfc is refused: " + r.stderr)
    r = run(os.path.join(d, "i"), "--s1-crc32", "ABCDEF01")
    cpp = open(os.path.join(d, "i", "builtin_images.cpp")).read() if r.returncode == 0 else ""
    if 'builtin_s1_crc32 = "abcdef01"' not in cpp:
        failures.append("the Stadium 1 checksum from --s1-crc32: " + r.stderr)
    r = run(os.path.join(d, "f"))
    cpp = open(os.path.join(d, "f", "builtin_images.cpp")).read() if r.returncode == 0 else ""
    if "builtin_rom_sha256 = nullptr" not in cpp or "builtin_s1_crc32 = nullptr" not in cpp or "{nullptr, nullptr, 0}" not in cpp:
        failures.append("no images: an empty table and no digests")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
