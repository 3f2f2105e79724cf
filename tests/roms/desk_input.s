; Desktop-program cartridge: shows a fixed picture and reacts to the pad and to work RAM.
;
; The NMI handler copies the automatic pad read into $7E:0100 (the $4218 word), gathers every
; button player 2 ever held into $0104 (the $421A words ORed together), counts frames in $0010,
; counts frames with A held in $0102 and writes the frame count into the backdrop's colour. The main line answers a poke: once $0200 holds $42 it writes $99 to $0202.
; The picture: BG1 in mode 0, 32 x 28 tiles whose pattern and palette vary by column and row,
; so a flipped, shifted or rescaled copy does not match.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DESK INPUT", $20, $07, $00

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $0000,x
    inx
    inx
    cpx #$0400
    bne clear
    sep #$20
    .a8
    lda #$80
    sta $2100           ; forced blank while the picture is built
    stz $2105           ; mode 0
    lda #$04
    sta $2107           ; BG1 map at word $0400
    stz $210B           ; BG1 tiles at word $0000
    ; Four 2bpp tiles at VRAM word 0 (8 words each).
    lda #$80
    sta $2115
    rep #$20
    .a16
    stz $2116
    ldx #$0000
tiles:
    lda tile_data,x
    sta $2118
    inx
    inx
    cpx #64
    bne tiles
    ; Tile map: entry = tile ((col + row) & 3) | palette ((row >> 2) & 7) << 10.
    lda #$0400
    sta $2116
    ldy #$0000          ; row
map_row:
    ldx #$0000          ; column
map_col:
    stx $20
    sty $22
    tya
    lsr a
    lsr a
    and #$0007
    asl a
    asl a
    xba                 ; palette << 10
    sta $24
    txa
    clc
    adc $22
    and #$0003
    ora $24
    sta $2118
    inx
    cpx #32
    bne map_col
    iny
    cpy #32
    bne map_row
    ; CGRAM: 32 colours from a table.
    sep #$20
    .a8
    stz $2121
    ldx #$0000
colours:
    lda colour_data,x
    sta $2122
    inx
    cpx #64
    bne colours
    lda #$01
    sta $212C           ; BG1 on the main screen
    lda #$0F
    sta $2100           ; full brightness
    lda #$81
    sta $4200           ; NMI and the automatic pad read
    cli
main:
    lda $0200
    cmp #$42
    bne main
    lda #$99
    sta $0202
    bra main

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda $4210
wait_pad:
    lda $4212
    and #$01
    bne wait_pad
    rep #$20
    .a16
    lda $421A
    tsb $0104           ; player 2's buttons, kept once seen
    lda $4218
    sta $0100
    and #$0080          ; A
    beq no_a
    inc $0102
no_a:
    inc $0010
    sep #$20
    .a8
    stz $2121
    lda $0010
    sta $2122
    lda #$00
    sta $2122
    rep #$30
    .a16
    plx
    pla
    rti

irq:
    rti

tile_data:
    .word $00FF, $00FF, $00FF, $00FF, $00FF, $00FF, $00FF, $00FF   ; colour 1
    .word $FF00, $FF00, $FF00, $FF00, $FF00, $FF00, $FF00, $FF00   ; colour 2
    .word $FFFF, $FFFF, $FFFF, $FFFF, $FFFF, $FFFF, $FFFF, $FFFF   ; colour 3
    .word $0180, $02C0, $04E0, $08F0, $10F8, $20FC, $40FE, $80FF   ; a diagonal of colours

colour_data:
    .word $0000, $001F, $03E0, $7C00,  $0000, $03FF, $7C1F, $7FE0
    .word $0000, $0010, $0200, $4000,  $0000, $2108, $4210, $6318
    .word $0000, $001F, $7FFF, $03E0,  $0000, $1CE7, $0C63, $5294
    .word $0000, $7C00, $001F, $7FFF,  $0000, $3DEF, $56B5, $6F7B

SNES_VECTORS reset, nmi, irq, irq, irq
