#!/usr/bin/env python3
"""Emits the built-in game images of a vortle build: an assembler file that takes each image in
with .incbin (read-only data, no source arrays) and a C++ file with `builtin_rom_table` and the
digests the title's descriptor names.

usage: builtin_images.py OUT_DIR [--sha256 HEX] [--crc32 HEX] [--s1-crc32 HEX] [NAME=PATH ...]

The digests come from the image named s4.sfc, or from --sha256/--crc32 (checked against it when
both are there); the Stadium 1 dump's CRC-32 from the image named s1.sfc or --s1-crc32 likewise. Every image must hold exactly 1,048,576 bytes.
"""
import hashlib
import os
import re
import sys
import zlib

IMAGE_SIZE = 1048576


def fail(msg: str) -> None:
    raise SystemExit(f"builtin_images.py: {msg}")


def main() -> None:
    args = sys.argv[1:]
    if not args:
        fail("usage: builtin_images.py OUT_DIR [--sha256 HEX] [--crc32 HEX] [--s1-crc32 HEX] [NAME=PATH ...]")
    out_dir = args.pop(0)
    sha256 = crc32 = s1_crc32 = ""
    images = []
    while args:
        a = args.pop(0)
        if a == "--sha256":
            sha256 = args.pop(0).lower()
        elif a == "--crc32":
            crc32 = args.pop(0).lower()
        elif a == "--s1-crc32":
            s1_crc32 = args.pop(0).lower()
        else:
            name, _, path = a.partition("=")
            images.append((name, path))
    if sha256 and not re.fullmatch(r"[0-9a-f]{64}", sha256):
        fail(f"--sha256 {sha256}: not 64 hexadecimal characters")
    if crc32 and not re.fullmatch(r"[0-9a-f]{8}", crc32):
        fail(f"--crc32 {crc32}: not 8 hexadecimal characters")
    if s1_crc32 and not re.fullmatch(r"[0-9a-f]{8}", s1_crc32):
        fail(f"--s1-crc32 {s1_crc32}: not 8 hexadecimal characters")
    for name, path in images:
        size = os.path.getsize(path)
        if size != IMAGE_SIZE:
            fail(f"{path}: {size} bytes, a built-in image holds {IMAGE_SIZE}")
        if name == "s4.sfc":
            data = open(path, "rb").read()
            own_sha, own_crc = hashlib.sha256(data).hexdigest(), f"{zlib.crc32(data) & 0xFFFFFFFF:08x}"
            if sha256 and sha256 != own_sha:
                fail(f"{path}: its SHA-256 is {own_sha}, not the given {sha256}")
            if crc32 and crc32 != own_crc:
                fail(f"{path}: its CRC-32 is {own_crc}, not the given {crc32}")
            sha256, crc32 = own_sha, own_crc
        if name == "s1.sfc":
            own_crc = f"{zlib.crc32(open(path, 'rb').read()) & 0xFFFFFFFF:08x}"
            if s1_crc32 and s1_crc32 != own_crc:
                fail(f"{path}: its CRC-32 is {own_crc}, not the given {s1_crc32}")
            s1_crc32 = own_crc

    asm = ["\t.section .rodata", ""]
    cpp = ["// Emitted by tools/builtin_images.py.", '#include "port/data_files.h"', "", 'extern "C" {']
    rows = []
    for i, (name, path) in enumerate(images):
        sym = f"ql_builtin_image_{i}"
        asm += [f"\t.balign 64", f"\t.global {sym}", f"\t.type {sym}, @object", f"{sym}:",
                f'\t.incbin "{os.path.abspath(path)}"', f"\t.size {sym}, {IMAGE_SIZE}", ""]
        cpp.append(f"extern const uint8_t {sym}[{IMAGE_SIZE}];")
        rows.append(f'    {{"{name}", {sym}, {IMAGE_SIZE}}},')
    asm.append('\t.section .note.GNU-stack,"",@progbits')
    cpp += ["}", "", "const BuiltinRom builtin_rom_table[] = {"] + rows + ["    {nullptr, nullptr, 0},", "};", ""]
    cpp.append(f'const char* const builtin_rom_sha256 = {f"{chr(34)}{sha256}{chr(34)}" if sha256 else "nullptr"};')
    cpp.append(f'const char* const builtin_rom_crc32 = {f"{chr(34)}{crc32}{chr(34)}" if crc32 else "nullptr"};')
    cpp.append(f'const char* const builtin_s1_crc32 = {f"{chr(34)}{s1_crc32}{chr(34)}" if s1_crc32 else "nullptr"};')

    os.makedirs(out_dir, exist_ok=True)
    for fname, lines in (("builtin_images.S", asm), ("builtin_images.cpp", cpp)):
        text = "\n".join(lines) + "\n"
        path = os.path.join(out_dir, fname)
        if not os.path.exists(path) or open(path).read() != text:
            open(path, "w").write(text)


if __name__ == "__main__":
    main()
