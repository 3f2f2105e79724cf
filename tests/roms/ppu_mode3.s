; Mode 3: an 8-bit BG1 with all 256 colours (sixteen ramp tiles in vertical bands, one per
; palette row) and a 4-bit BG2 of framed squares behind it, seen in the bottom-right corner
; where BG1's map is empty.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 3", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$03
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$52
    sta $210B               ; BG1 tiles $2000, BG2 tiles $5000
    VRAM_COPY $2000, tiles8, tiles8_end - tiles8
    VRAM_COPY $5000, tiles4, tiles4_end - tiles4
    CGRAM_COPY 0, pal, 512
    jsr band_map                             ; BG1: band k (two columns) uses tile k + 1
    RECT $0400, 20, 14, 12, 14, $0000        ; BG1: bottom-right corner left empty
    RECT $0800, 2, 2, 28, 24, $1C01          ; BG2: framed squares, palette 7
    lda #$03
    sta $212C
    jmp ppu_show

tiles8:
    TILES8_BANDS
tiles8_end:
tiles4:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 1, 15
tiles4_end:
pal:
    PAL256
