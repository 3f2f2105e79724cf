; Mode 4: an 8-bit BG1 (the 256-colour bands) and a 2-bit BG2 of dots, with offsets per tile
; column from BG3's map row 0: columns 8-15 move BG1 down by their entry (bit 15 set: vertical),
; columns 20-27 move it sideways by whole tiles (bit 15 clear: horizontal). BG1's top six rows
; are empty, so BG2's dots show there.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 4", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$04
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400 (32 x 32, 28 rows used)
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$0C
    sta $2109               ; BG3 map $0C00: the offsets
    lda #$52
    sta $210B               ; BG1 tiles $2000, BG2 tiles $5000
    VRAM_COPY $2000, tiles8, tiles8_end - tiles8
    VRAM_COPY $5000, tiles2, tiles2_end - tiles2
    VRAM_COPY $0C00, offsets, offsets_end - offsets
    CGRAM_COPY 0, pal, 512
    jsr band_map
    RECT $0400, 0, 0, 32, 6, $0000           ; BG1: top rows left empty
    RECT $0800, 0, 0, 32, 10, $1C01          ; BG2: dots in palette 7, seen above BG1
    lda #$03
    sta $212C
    jmp ppu_show

tiles8:
    TILES8_BANDS
tiles8_end:
tiles2:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_DOT, 0, 3
tiles2_end:
offsets:
    .repeat 32, i
        .if i >= 8 && i < 16
            .word $8000 | $2000 | ((i - 7) * 3)
        .elseif i >= 20 && i < 28
            .word $2000 | ((i - 19) * 8)
        .else
            .word 0
        .endif
    .endrep
offsets_end:
pal:
    PAL256
