; Smallest useful cartridge: switches to native mode, counts frames in NMI and
; writes the pass word. Used to check the kit and the loader.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KIT SMOKE", $20, $07, $00

.segment "CODE"
reset:
    sei
    clc
    xce                 ; native mode
    rep #$30
    .a16
    .i16
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    stz $0002           ; frame counter
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    lda #$80
    sta $4200           ; NMI on
forever:
    wai
    bra forever

nmi:
    rep #$20
    .a16
    inc $0002
    sep #$20
    .a8
    lda $4210           ; acknowledge
    rti

irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
