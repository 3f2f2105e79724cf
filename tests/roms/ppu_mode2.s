; Mode 2: two 4-bit layers with offsets per tile column. BG3's map row 0 holds horizontal
; offsets (used for BG2 in the right half: steps of 8 pixels), row 1 vertical offsets (used for
; BG1: a wave). BG1 has horizontal stripes in the top half (the wave shows in them), BG2 framed
; squares in the bottom half.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 2", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$02
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$0C
    sta $2109               ; BG3 map $0C00: the offsets
    lda #$22
    sta $210B
    VRAM_COPY $2000, tiles, tiles_end - tiles
    VRAM_COPY $0C00, offsets, offsets_end - offsets
    CGRAM_COPY 0, pal, 64
    RECT $0400, 0, 0, 32, 14, $0001          ; BG1: stripes, top half
    RECT $0800, 4, 16, 24, 10, $0402         ; BG2: framed squares, palette 1
    lda #$03
    sta $212C
    jmp ppu_show

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_HSTRIPE, 1, 2
    TILE 4, TK_FRAME, 1, 3
tiles_end:
; Row 0: horizontal offsets, for BG2 (bit 14); row 1: vertical offsets, for BG1 (bit 13).
; Column 0 of the screen takes no offset; entries apply from the second column on.
offsets:
    .repeat 32, i
        .if i >= 16
            .word $4000 | (8 * ((i / 2) & 3))
        .else
            .word $0000
        .endif
    .endrep
    .repeat 32, i
        .word $2000 | ((i * 5) & 15)
    .endrep
offsets_end:
pal:
    .word RGB(2, 2, 10), RGB(31, 20, 0), RGB(10, 4, 0), 0
    .res 24, 0
    .word 0, RGB(20, 31, 20), RGB(0, 12, 0), RGB(31, 31, 31)
    .res 24, 0
