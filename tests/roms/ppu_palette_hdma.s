; Two colours streamed into colour RAM every line by HDMA: channel 1 sets CGADD to 0, then
; channels 2 and 3 each write one colour (low byte, high byte) to CGDATA, so the second colour
; lands in entry 1 through the port's auto-increment. BG1 (mode 0) shows colour 1 on the right
; half of the screen; the left half is the backdrop, colour 0. Both follow a per-line gradient:
; HDMA's transfer in the horizontal blank after line v shows from line v + 1.
.include "ppu_common.inc"

SNES_HEADER "PPU PALETTE HDMA", $20, $07, $00

; Colour 0 and colour 1 written for line v + 1 (v = 0 to 223).
.define C0(v) RGB((v) & 31, (v) >> 3, 31 - ((v) & 31))
.define C1(v) RGB(31 - ((v) >> 3), ((v) * 3) & 31, ((v) >> 1) & 31)

.segment "CODE"
scene_setup:
    stz $2105               ; mode 0
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles, tiles_end - tiles
    RECT $0400, 16, 0, 16, 32, $0001
    lda #$01
    sta $212C
    lda #$00
    sta $4310               ; channel 1: one byte to CGADD
    lda #$21
    sta $4311
    ldx #.loword(addr_table)
    stx $4312
    lda #^addr_table
    sta $4314
    lda #$02
    sta $4320               ; channel 2: two bytes to CGDATA (colour 0)
    lda #$22
    sta $4321
    ldx #.loword(c0_table)
    stx $4322
    lda #^c0_table
    sta $4324
    lda #$02
    sta $4330               ; channel 3: two bytes to CGDATA (colour 1)
    lda #$22
    sta $4331
    ldx #.loword(c1_table)
    stx $4332
    lda #^c1_table
    sta $4334
    lda #$0E
    sta hdma_mask
    jmp ppu_show

tiles:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_SOLID, 1, 1
tiles_end:

; Repeat mode, two blocks of 112 lines each.
addr_table:
    .byte $80 | 112
    .res 112, 0
    .byte $80 | 112
    .res 112, 0
    .byte 0
c0_table:
    .byte $80 | 112
    .repeat 112, i
        .word C0(i)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .word C0(i + 112)
    .endrep
    .byte 0
c1_table:
    .byte $80 | 112
    .repeat 112, i
        .word C1(i)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .word C1(i + 112)
    .endrep
    .byte 0
