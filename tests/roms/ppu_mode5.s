; Mode 5: 512 columns. BG1 (4-bit, tiles 16 pixels wide) holds a one-pixel diagonal ramp and
; arrows; BG2 (2-bit) framed squares behind, in its own 16-pixel-wide tiles.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 5", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$05
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$52
    sta $210B               ; BG1 tiles $2000, BG2 tiles $5000
    VRAM_COPY $2000, tiles4, tiles4_end - tiles4
    VRAM_COPY $5000, tiles2, tiles2_end - tiles2
    CGRAM_COPY 0, pal, 64
    RECT $0400, 2, 2, 12, 12, $0002          ; BG1: tiles 2 and 3 side by side (ramp, arrow)
    RECT $0400, 18, 4, 10, 8, $0404          ; BG1: tiles 4 and 5 (checks, frame), palette 1
    RECT $0800, 0, 8, 32, 20, $1002          ; BG2: tiles 2 and 3 (frame, dot), palette 4
    lda #$03
    sta $212C
    lda #$03
    sta $212D               ; the same layers on the sub-screen (it gives the even columns)
    jmp ppu_show

tiles4:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DIAG, 0, 15
    TILE 4, TK_ARROW, 0, 15
    TILE 4, TK_CHECK, 1, 2
    TILE 4, TK_FRAME, 3, 1
tiles4_end:
tiles2:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_FRAME, 1, 2
    TILE 2, TK_DOT, 1, 3
tiles2_end:
pal:
    .word RGB(0, 4, 4)
    .repeat 15, i
        .word RGB(31 - 2 * i, 2 * i, 31)
    .endrep
    .word 0, RGB(31, 31, 0), RGB(31, 0, 0), RGB(0, 31, 0)
    .res 24, 0
