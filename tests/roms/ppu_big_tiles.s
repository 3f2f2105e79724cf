; Large tiles and wide and tall maps in mode 1. BG1 has 16x16 tiles (each entry draws tiles n,
; n + 1, n + 16, n + 17) on a 64 x 32 map, scrolled 400 pixels right, so that the seam between
; its two 32 x 32 screens (yellow on the left, blue on the right) falls at column 112; on the
; right screen one band of entries is mirrored left to right and one upside down. BG2 (8x8
; tiles, behind, seen through BG1's clear quarter) has a 32 x 64 map scrolled 200 lines down:
; its first screen (red dots) ends at line 56, its second (green dots) follows.
.include "ppu_common.inc"

SNES_HEADER "PPU BIG TILES", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$11
    sta $2105               ; mode 1, BG1 16x16 tiles
    lda #$05
    sta $2107               ; BG1 map $0400, 64 x 32
    lda #$12
    sta $2108               ; BG2 map $1000, 32 x 64
    lda #$22
    sta $210B               ; BG1 and BG2 tiles at $2000
    VRAM_COPY $2000, tiles, tiles_end - tiles
    VRAM_COPY $2000 + 16 * 16, tiles_low, tiles_low_end - tiles_low
    CGRAM_COPY 0, pal, 128
    RECT $0400, 0, 0, 32, 32, $0001          ; BG1 left screen: palette 0
    RECT $0800, 0, 0, 32, 32, $0401          ; BG1 right screen: palette 1
    RECT $0800, 0, 2, 32, 3, $4401           ; mirrored
    RECT $0800, 0, 8, 32, 3, $8401           ; upside down
    RECT $1000, 0, 0, 32, 32, $0805          ; BG2 upper screen: palette 2
    RECT $1400, 0, 0, 32, 32, $0C05          ; BG2 lower screen: palette 3
    W2 $210D, 400
    W2 $2110, 200
    lda #$03
    sta $212C
    jmp ppu_show

; Tiles 0-5 (0 clear) and 16-19: the 16x16 tile at 1 is an arrow (1), checks (2), a clear
; quarter (17) and dots (18).
tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_ARROW, 1, 2
    TILE 4, TK_CHECK, 1, 3
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DOT, 0, 1
tiles_end:
tiles_low:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DOT, 3, 2
    TILE 4, TK_SOLID, 0, 0
tiles_low_end:
pal:
    .word RGB(2, 2, 2), RGB(31, 28, 0), RGB(31, 31, 31), RGB(16, 12, 0)
    .res 24, 0
    .word 0, RGB(0, 16, 31), RGB(31, 31, 31), RGB(0, 6, 16)
    .res 24, 0
    .word 0, RGB(31, 0, 0)
    .res 28, 0
    .word 0, RGB(0, 31, 0)
    .res 28, 0
