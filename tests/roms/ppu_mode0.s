; Mode 0: four 2-bit layers, each with its own 32-colour block, overlapping rectangles in layer
; order (BG1 in front), BG1 with a second palette and a high-priority rectangle, BG2 and BG3
; scrolled by a few pixels.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 0", $20, $07, $00

.segment "CODE"
scene_setup:
    stz $2105               ; mode 0
    lda #$04
    sta $2107               ; BG1 map at $0400
    lda #$08
    sta $2108
    lda #$0C
    sta $2109
    lda #$10
    sta $210A
    lda #$22
    sta $210B               ; tiles of all four at $2000
    sta $210C
    VRAM_COPY $2000, tiles, tiles_end - tiles
    CGRAM_COPY 0, pal_bg1, 16
    CGRAM_COPY 32, pal_bg2, 8
    CGRAM_COPY 64, pal_bg3, 8
    CGRAM_COPY 96, pal_bg4, 8
    RECT $1000, 0, 0, 32, 28, 4              ; BG4: dots everywhere
    RECT $0C00, 14, 10, 14, 12, 3            ; BG3: diagonal bands
    RECT $0800, 8, 6, 14, 12, 2              ; BG2: framed squares
    RECT $0400, 2, 2, 14, 12, 1              ; BG1: checks
    RECT $0400, 20, 18, 10, 8, $0405 | $2000 ; BG1: palette 1, high priority
    RECT $0800, 22, 20, 8, 6, $2005          ; BG2 high priority: still behind BG1 high
    W2 $210F, 4                              ; BG2 4 pixels right
    W2 $2112, 3                              ; BG3 3 lines down
    lda #$0F
    sta $212C
    jmp ppu_show

tiles:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_CHECK, 1, 2
    TILE 2, TK_FRAME, 3, 1
    TILE 2, TK_DIAG, 0, 3
    TILE 2, TK_DOT, 1, 3
    TILE 2, TK_SOLID, 3, 0
tiles_end:
pal_bg1:
    .word RGB(4, 4, 6), RGB(31, 8, 8), RGB(20, 0, 0), RGB(31, 24, 24)
    .word 0, RGB(31, 31, 0), RGB(24, 24, 0), RGB(31, 31, 16)
pal_bg2:
    .word 0, RGB(8, 31, 8), RGB(0, 18, 0), RGB(24, 31, 24)
pal_bg3:
    .word 0, RGB(8, 8, 31), RGB(0, 0, 20), RGB(20, 20, 31)
pal_bg4:
    .word 0, RGB(10, 10, 10), RGB(16, 16, 16), RGB(31, 16, 31)
