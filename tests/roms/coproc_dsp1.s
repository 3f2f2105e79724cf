; DSP-1 board (map $20, cartridge type $03: ROM + DSP, no SRAM). The main line feeds the chip
; pairs of 16-bit words through the data port at $6000, polling the status port at $7000 for
; RQM, and reads back two answer words per pair. NMI counts frames.
;
; Work RAM: $0000 = $600D after set-up, $0002 NMIs, $0010/$0012 the next pair (x, y), $0014
; pairs done, $0016 running sum of first answers, $0018 running sum of second answers; the
; first 16 pairs are logged at $0100 + 8 * i: x, y, first answer, second answer.
.include "snes.inc"
.p816
.smart

.segment "HEADER"
    .byte "KIT DSP1             "
    .byte $20                         ; map mode
    .byte $03                         ; ROM + DSP chip
    .byte $07, $00, $01, $00, $00
    .word $FFFF, $0000

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $00,x
    inx
    inx
    cpx #$0200
    bne clear
    lda #$1234
    sta $10
    lda #$F00D
    sta $12
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    lda #$80
    sta $4200
    rep #$20
    .a16
loop:
    jsr wait_rqm
    lda $10
    sta $6000
    jsr wait_rqm
    lda $12
    sta $6000
    jsr wait_rqm
    lda $6000
    tay
    clc
    adc $16
    sta $16
    jsr wait_rqm
    lda $6000
    tax
    clc
    adc $18
    sta $18
    ; log the first 16 pairs
    lda $14
    cmp #16
    bcs next
    asl a
    asl a
    asl a
    phx
    tax
    lda $10
    sta $0100,x
    lda $12
    sta $0102,x
    tya
    sta $0104,x
    pla
    sta $0106,x
next:
    inc $14
    lda $10
    clc
    adc #$1357
    sta $10
    lda $12
    sec
    sbc #$0BAD
    sta $12
    bra loop

wait_rqm:
    sep #$20
    .a8
@w: lda $7000
    bpl @w
    rep #$20
    .a16
    rts

nmi:
    rep #$20
    inc $02
    rti

irq:
    rti

SNES_VECTORS reset, nmi, irq, irq, irq
