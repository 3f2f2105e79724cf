; Mosaic in mode 1: BG1 (arrows on the left, the diagonal ramp on the right) in 4x4 blocks,
; starting at column 0 and at the first line; BG2 (framed squares, seen in BG1's empty middle
; band) without. BG1 is scrolled 2 pixels each way, which moves its picture under the fixed
; blocks.
.include "ppu_common.inc"

SNES_HEADER "PPU MOSAIC", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$01
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$22
    sta $210B
    VRAM_COPY $2000, tiles, tiles_end - tiles
    CGRAM_COPY 0, pal, 64
    RECT $0400, 0, 0, 12, 28, $0403          ; BG1: arrows, palette 1
    RECT $0400, 20, 0, 12, 28, $0001         ; BG1: ramp
    RECT $0800, 0, 0, 32, 28, $0402          ; BG2: framed squares, palette 1
    W2 $210D, 2
    W2 $210E, 2
    lda #$31
    sta $2106               ; mosaic size 4, BG1 only
    lda #$03
    sta $212C
    jmp ppu_show

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DIAG, 0, 15
    TILE 4, TK_FRAME, 1, 2
    TILE 4, TK_ARROW, 1, 2
tiles_end:
pal:
    .word RGB(0, 0, 0)
    .repeat 15, i
        .word RGB(2 * i + 2, 31 - 2 * i, 16)
    .endrep
    .word 0, RGB(8, 8, 20), RGB(31, 31, 0)
    .res 26, 0
