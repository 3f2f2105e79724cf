#!/usr/bin/env python3
"""The ROM-folder option: the module record carries the SHA-256 of the title's 1 MiB image when
the folder holds exactly one (a 512-byte copier header is not part of the image), else zeros.

usage: rom_digest_test.py EMITTER DATA
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

MIB = 0x100000


def module_digest(emitter, data, folder, out):
    args = [sys.executable, emitter, data, "--out", out]
    if folder is not None:
        args.append("--rom-folder=" + folder)
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("emitter failed: " + r.stderr)
    text = open(os.path.join(out, "program_module.cpp")).read()
    m = re.search(r"kSourceRomSha256\[32\] = \{([^}]*)\}", text)
    return bytes(int(b, 16) for b in m.group(1).split(",")), r.stdout


def main():
    emitter, data = sys.argv[1:3]
    image = bytes((i * 31 + (i >> 9)) & 0xFF for i in range(MIB))
    want = hashlib.sha256(image).digest()
    zero = bytes(32)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        def folder(name, files):
            d = os.path.join(tmp, name)
            os.makedirs(d)
            for fname, content in files.items():
                with open(os.path.join(d, fname), "wb") as f:
                    f.write(content)
            return d

        cases = [
            ("no folder", None, zero),
            ("one image", folder("one", {"title.sfc": image, "notes.txt": b"x" * MIB}), want),
            ("copier header", folder("copier", {"title.smc": bytes(512) + image}), want),
            ("two images", folder("two", {"a.sfc": image, "b.sfc": image[::-1]}), zero),
            ("other sizes only", folder("small", {"a.sfc": image[:0x80000]}), zero),
            ("missing folder", os.path.join(tmp, "absent"), zero),
        ]
        for what, path, expected in cases:
            got, out = module_digest(emitter, data, path, os.path.join(tmp, "out-" + what.replace(" ", "-")))
            if got != expected:
                failures.append("%s: digest %s, expected %s (%s)" % (what, got.hex(), expected.hex(), out.strip()))
    for f in failures:
        print("FAIL", f)
    print("%d ROM-folder cases, %d failures" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
