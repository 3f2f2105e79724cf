; A 256-colour background over the whole screen whose palette HDMA rewrites tile row by tile
; row, built twice: mode 3, or mode 4 with PALETTE_ROWS_MODE4; BG1's sixteen 8-bit ramp tiles in
; vertical bands (all 256 colours on every line).
; Every line, channel 0 sets CGADD twice and writes one colour, and channels 1-7 write one
; colour each through the port's auto-increment: eight entries a line, so the eight lines of a
; tile row rewrite 64 entries, starting at 64 times the tile row (mod 256). HDMA's transfer in
; the horizontal blank after line v shows from line v + 1.
.include "ppu_common.inc"

.ifdef PALETTE_ROWS_MODE4
SNES_HEADER "PPU PALETTE ROWS 4", $20, $07, $00
BG_MODE = $04
.else
SNES_HEADER "PPU PALETTE ROWS", $20, $07, $00
BG_MODE = $03
.endif

; First entry written for line v (v = 0 to 223) and the colour of its entry k (0 to 7).
.define ROW_AT(v) ((((v) >> 3) * 64 + ((v) & 7) * 8) & 255)
.define ROW_C(v, k) RGB(((v) + (k) * 5) & 31, (((v) >> 3) + (k) * 3) & 31, (31 - (v) - (k)) & 31)

.segment "CODE"
scene_setup:
    lda #BG_MODE
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles8, tiles8_end - tiles8
    CGRAM_COPY 0, pal, 512
    jsr band_map
    lda #$01
    sta $212C
    lda #$03
    sta $4300               ; channel 0: CGADD twice, then one colour to CGDATA
    lda #$21
    sta $4301
    ldx #.loword(table0)
    stx $4302
    lda #^table0
    sta $4304
    ldx #$4310
@chan:                      ; channels 1-7: one colour each to CGDATA
    lda #$02
    sta 0, x
    lda #$22
    sta 1, x
    rep #$20
    .a16
    txa
    sec
    sbc #$4310
    lsr a
    lsr a
    lsr a                   ; (channel - 1) * 2: the word of its table's address
    tay
    lda table_at, y
    sta 2, x
    sep #$20
    .a8
    lda #^table1
    sta 4, x
    rep #$20
    .a16
    txa
    clc
    adc #$0010
    tax
    sep #$20
    .a8
    cpx #$4380
    bne @chan
    lda #$FF
    sta hdma_mask
    jmp ppu_show

table_at:
    .word .loword(table1), .loword(table2), .loword(table3), .loword(table4)
    .word .loword(table5), .loword(table6), .loword(table7)

tiles8:
    TILES8_BANDS
tiles8_end:
pal:
    PAL256

; Repeat mode, two blocks of 112 lines each.
table0:
    .byte $80 | 112
    .repeat 112, i
        .byte ROW_AT(i), ROW_AT(i)
        .word ROW_C(i, 0)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .byte ROW_AT(i + 112), ROW_AT(i + 112)
        .word ROW_C(i + 112, 0)
    .endrep
    .byte 0

.macro COLOUR_TABLE k
    .byte $80 | 112
    .repeat 112, i
        .word ROW_C(i, k)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .word ROW_C(i + 112, k)
    .endrep
    .byte 0
.endmacro
table1:
    COLOUR_TABLE 1
table2:
    COLOUR_TABLE 2
table3:
    COLOUR_TABLE 3
table4:
    COLOUR_TABLE 4
table5:
    COLOUR_TABLE 5
table6:
    COLOUR_TABLE 6
table7:
    COLOUR_TABLE 7
