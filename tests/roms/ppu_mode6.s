; Mode 6: one 4-bit layer in 512 columns with offsets per tile column: BG3's map row 0 moves
; the right half sideways by 8 pixels, row 1 moves BG1 down column by column (a staircase of
; 2-line steps, repeating every eight columns).
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 6", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$06
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$0C
    sta $2109               ; BG3 map $0C00: the offsets
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles, tiles_end - tiles
    VRAM_COPY $0C00, offsets, offsets_end - offsets
    CGRAM_COPY 0, pal, 32
    RECT $0400, 0, 0, 32, 32, $0002          ; tiles 2 and 3: stripes and checks
    lda #$01
    sta $212C
    sta $212D
    jmp ppu_show

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_HSTRIPE, 1, 2
    TILE 4, TK_CHECK, 3, 4
tiles_end:
offsets:
    .repeat 32, i
        .if i >= 16
            .word $2000 | 8
        .else
            .word 0
        .endif
    .endrep
    .repeat 32, i
        .word $2000 | ((i & 7) * 2)
    .endrep
offsets_end:
pal:
    .word RGB(0, 0, 6), RGB(31, 31, 31), RGB(0, 0, 31), RGB(31, 10, 0), RGB(10, 2, 0)
    .res 22, 0
