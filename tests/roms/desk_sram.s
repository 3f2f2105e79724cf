; Battery-save cartridge: counts its own starts in SRAM. At reset it adds one to the byte at
; $70:0000, writes $5A to the last SRAM byte ($70:07FF) and shows the new count in work RAM at
; $7E:0100 (and the last byte in $0101), so a run that kept SRAM from the previous one sees 2.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DESK SRAM", $20, $07, $01

.segment "CODE"
reset:
    NATIVE_START
    sep #$20
    .a8
    lda f:$700000
    inc a
    sta f:$700000
    sta $0100
    lda #$5A
    sta f:$7007FF
    lda f:$7007FF
    sta $0101
    lda #$80
    sta $4200           ; NMI on
forever:
    wai
    bra forever

nmi:
    sep #$20
    .a8
    lda $4210           ; acknowledge
    rti

irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
