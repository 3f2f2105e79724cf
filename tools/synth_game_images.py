#!/usr/bin/env python3
"""Writes three synthetic 1 MiB LoROM images for the vortle_synth test build (s4.sfc, s3.sfc and
s1.sfc in OUT_DIR): a plausible header, a reset routine that waits for interrupts forever with the
NMI on, an NMI routine that returns, a correct checksum, and a fill byte of each image's own.

usage: synth_game_images.py OUT_DIR
"""
import os
import sys

SIZE = 1048576


def image(title: bytes, fill: int) -> bytes:
    img = bytearray([fill]) * SIZE
    # $80:8000: SEI; CLC; XCE; LDA #$81; STA $4200; loop: WAI; BRA loop
    code = bytes([0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD])
    img[0:len(code)] = code
    img[0x0100] = 0x40  # $80:8100: RTI (the NMI routine)
    h = 0x7FC0
    img[h:h + 21] = title.ljust(21, b" ")
    img[h + 0x15] = 0x20  # LoROM
    img[h + 0x16] = 0x00  # ROM only
    img[h + 0x17] = 0x0A  # 1 MiB
    img[h + 0x18] = 0x00
    img[h + 0x19] = 0x00  # Japan
    img[h + 0x1A] = 0x00
    img[h + 0x1B] = 0x00
    for vec, target in ((0x7FEA, 0x8100), (0x7FFA, 0x8100), (0x7FFC, 0x8000)):
        img[vec] = target & 0xFF
        img[vec + 1] = target >> 8
    img[h + 0x1C:h + 0x20] = b"\xff\xff\x00\x00"
    total = sum(img) & 0xFFFF
    comp = total ^ 0xFFFF
    img[h + 0x1C:h + 0x20] = bytes([comp & 0xFF, comp >> 8, total & 0xFF, total >> 8])
    return bytes(img)


def main() -> None:
    if len(sys.argv) != 2:
        raise SystemExit("usage: synth_game_images.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, title, fill in (("s4.sfc", b"SYNTH S4", 0x44), ("s3.sfc", b"SYNTH S3", 0x33),
                              ("s1.sfc", b"SYNTH S1", 0x11)):
        data = image(title, fill)
        path = os.path.join(out, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            open(path, "wb").write(data)


if __name__ == "__main__":
    main()
