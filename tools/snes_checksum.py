#!/usr/bin/env python3
"""Writes the header checksum and its complement into an assembled test cartridge.

The header sits at $7FC0 (LoROM) or $FFC0 (HiROM) of the file; the map-mode byte at
offset $15 of the header says which. The sum covers every byte of the image with the
checksum pair counted as $FFFF/$0000, as the console's header convention defines it.
"""
import sys


def header_base(img: bytes) -> int:
    for base, modes in ((0xFFC0, (0x21, 0x31, 0x25, 0x35)), (0x7FC0, (0x20, 0x30, 0x23, 0x32))):
        if len(img) >= base + 0x40 and img[base + 0x15] in modes:
            return base
    raise SystemExit(f"{sys.argv[1]}: no header with a known map mode at $7FC0 or $FFC0")


def main() -> None:
    if len(sys.argv) != 2:
        raise SystemExit("usage: snes_checksum.py IMAGE")
    path = sys.argv[1]
    img = bytearray(open(path, "rb").read())
    base = header_base(img)
    img[base + 0x1C:base + 0x20] = b"\xff\xff\x00\x00"
    total = sum(img) & 0xFFFF
    comp = total ^ 0xFFFF
    img[base + 0x1C] = comp & 0xFF
    img[base + 0x1D] = comp >> 8
    img[base + 0x1E] = total & 0xFF
    img[base + 0x1F] = total >> 8
    with open(path, "wb") as f:
        f.write(img)


if __name__ == "__main__":
    main()
