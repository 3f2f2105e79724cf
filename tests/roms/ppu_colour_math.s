; Colour math with the sub-screen and the fixed colour, both changed per line by HDMA. BG1 on
; the main screen (white-framed grey squares on the left, none on the right) and BG2 on the
; sub-screen (red and green checks in a centre block). Channel 1 writes CGADSUB in four bands
; of 56 lines: add, add and halve, subtract, subtract and halve, for BG1 and the backdrop;
; channel 2 writes COLDATA's blue every line (a ramp), seen where the sub-screen is empty.
.include "ppu_common.inc"

SNES_HEADER "PPU COLOUR MATH", $20, $07, $00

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
    RECT $0400, 0, 0, 18, 28, $0001          ; BG1: framed squares, left part
    RECT $0800, 8, 4, 16, 20, $0402          ; BG2: checks, palette 1
    lda #$01
    sta $212C               ; main: BG1
    lda #$02
    sta $212D               ; sub: BG2
    lda #$02
    sta $2130               ; add the sub-screen (the fixed colour where it is empty)
    lda #$00
    sta $4310               ; channel 1: one byte to CGADSUB
    lda #$31
    sta $4311
    ldx #.loword(math_table)
    stx $4312
    lda #^math_table
    sta $4314
    lda #$00
    sta $4320               ; channel 2: one byte to COLDATA
    lda #$32
    sta $4321
    ldx #.loword(blue_table)
    stx $4322
    lda #^blue_table
    sta $4324
    lda #$06
    sta hdma_mask
    jmp ppu_show

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 1, 2
    TILE 4, TK_CHECK, 1, 2
tiles_end:
pal:
    .word RGB(4, 4, 4), RGB(16, 16, 16), RGB(31, 31, 31)
    .res 26, 0
    .word 0, RGB(24, 0, 0), RGB(0, 24, 0)
    .res 26, 0
math_table:
    .byte 56, $21, 56, $61, 56, $A1, 56, $E1, 0
; COLDATA blue (bit 7) at intensity line / 8, in repeat mode: two blocks of 112 lines.
blue_table:
    .byte $80 | 112
    .repeat 112, i
        .byte $80 | (i / 8)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .byte $80 | ((i + 112) / 8)
    .endrep
    .byte 0
