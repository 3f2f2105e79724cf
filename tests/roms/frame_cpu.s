; CPU-bound cartridge for the frame benchmark and the save-and-continue test: the main line
; never waits; it keeps a running 16-bit checksum over a 256-byte work-RAM table, rewriting the
; table as it goes, while the NMI handler counts frames and the V-timer IRQ bumps a counter.
;
; Work RAM: $0000 = $600D after set-up, $0010 NMIs, $0012 IRQs, $0020 main-loop passes (32-bit),
; $0024 the checksum; the table lives at $7E:1000-$10FF.
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME CPU", $20, $07, $00

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $00,x
    inx
    inx
    cpx #$0040
    bne clear
    ldx #$0000
fill:
    txa
    sta $1000,x
    inx
    inx
    cpx #$0100
    bne fill
    sep #$20
    .a8
    ldx #150
    stx $4209
    lda #$A0
    sta $4200
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    cli
loop:
    ldx #$0000
sum:
    lda $1000,x
    clc
    adc $0024
    rol a
    sta $0024
    eor #$5A5A
    sta $1000,x
    inx
    inx
    cpx #$0100
    bne sum
    inc $0020
    bne loop
    inc $0022
    bra loop

nmi:
    rep #$20
    .a16
    pha
    inc $0010
    sep #$20
    .a8
    lda $4210
    rep #$20
    .a16
    pla
    rti

irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda $4211
    rep #$20
    .a16
    inc $0012
    pla
    rti

brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
