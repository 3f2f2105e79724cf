#!/usr/bin/env python3
"""Writes three synthetic 1 MiB LoROM images for the vortle_synth test build (s4.sfc, s3.sfc and
s1.sfc in OUT_DIR): a plausible header, a reset routine that waits for interrupts forever with the
NMI on, an NMI routine that returns, a correct checksum, and a fill byte of each image's own.

The tables the port reads sit at their places in bank $81 (file offset = address there): s4 and s1
hold ten course streams each (s4 at $81:8C62/$8C76/$8C8A, s1 at $81:8C59/$8C6D/$8C81, s1's runs
marked by bit 6) and race-row list 0 at $81:9000, where s1's tile words differ from s4's in two
places ($1111 against $AAAA at $9002, $3333 against $CCCC at $9008). s4's sound upload list at
$9D:8000 holds one 2-byte block; s3's list at $9E:8000 holds a $5F00 block of 18,522 bytes whose
byte k is (k XOR k >> 8) AND $FF, so Tasso's sound set is 6 + 6,397 = 6,403 bytes.

usage: synth_game_images.py OUT_DIR
"""
import os
import sys

SIZE = 1048576


def put_words(img: bytearray, at: int, words) -> None:
    for i, w in enumerate(words):
        img[at + 2 * i] = w & 0xFF
        img[at + 2 * i + 1] = w >> 8


def put_streams(img: bytearray, offsets: int, lengths: int, data: int, streams) -> None:
    at = 0
    for i, stream in enumerate(streams):
        put_words(img, offsets + 2 * i, [at])
        put_words(img, lengths + 2 * i, [len(stream)])
        img[data + at:data + at + len(stream)] = stream
        at += len(stream)


def put_race_rows(img: bytearray, words) -> None:
    img[0x8010] = 0x00  # list 0 at $81:9000 (low byte at $81:8010, high byte at $81:8040)
    img[0x8040] = 0x90
    put_words(img, 0x9000, words)


def put_block(img: bytearray, at: int, address: int, data: bytes) -> int:
    put_words(img, at, [len(data), address])
    img[at + 4:at + 4 + len(data)] = data
    return at + 4 + len(data)


def content(name: str, img: bytearray) -> None:
    if name == "s4.sfc":
        put_streams(img, 0x8C62, 0x8C76, 0x8C8A, [bytes([0x12, 0x81, 0x04])] * 10)
        put_race_rows(img, [27, 0x1111, 0x2222, 29, 0x3333, 0])
        put_block(img, put_block(img, 0xE8000, 0x0300, bytes([0xAA, 0xBB])), 0, b"")
    elif name == "s1.sfc":
        put_streams(img, 0x8C59, 0x8C6D, 0x8C81, [bytes([0x20 + i, 0x45, 0x41, 0x09, 0x30 + i]) for i in range(10)])
        put_race_rows(img, [27, 0xAAAA, 0x2222, 29, 0xCCCC, 0])
    elif name == "s3.sfc":
        sample = bytes((k ^ k >> 8) & 0xFF for k in range(18522))
        put_block(img, put_block(img, 0xF0000, 0x5F00, sample), 0, b"")


def image(name: str, title: bytes, fill: int) -> bytes:
    img = bytearray([fill]) * SIZE
    content(name, img)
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
        data = image(name, title, fill)
        path = os.path.join(out, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            open(path, "wb").write(data)


if __name__ == "__main__":
    main()
