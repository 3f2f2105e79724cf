; Direct colour in mode 3: BG1's 8-bit pixels are colours themselves (bits 0-2 red, 3-5 green,
; 6-7 blue, each the high bits of its channel) and colour RAM holds only the backdrop. The
; 256-value bands of the 8-bit tiles fill the screen; the right half's map entries carry
; palette bits 7, which add the next lower bit of red, green and blue.
.include "ppu_common.inc"

SNES_HEADER "PPU DIRECT COLOUR", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$03
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles8, tiles8_end - tiles8
    jsr band_map
    ; Right half: the same bands with palette bits 7 (entries + $1C00), row by row.
    lda #$80
    sta $2115
    ldy #0
@row:
    rep #$20
    .a16
    tya
    asl a
    asl a
    asl a
    asl a
    asl a
    clc
    adc #$0400 + 16
    sta $2116
    ldx #16
@col:
    txa
    lsr a
    inc a
    ora #$1C00
    sta $2118
    inx
    cpx #32
    bne @col
    sep #$20
    .a8
    iny
    cpy #28
    bne @row
    lda #$01
    sta $2130               ; direct colour
    lda #$01
    sta $212C
    jmp ppu_show

tiles8:
    TILES8_BANDS
tiles8_end:
