; A second battery-save cartridge, another image with another SRAM size (8 KiB): counts its own
; starts in the byte at $70:0000 (shown at $7E:0100), writes $A5 to the last SRAM byte
; ($70:1FFF, shown at $0101), and counts the frames it has played, start after start, in the
; word at $70:0002, so that its battery file changes all the time while it runs.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DESK SRAM B", $20, $07, $03

.segment "CODE"
reset:
    NATIVE_START
    sep #$20
    .a8
    lda f:$700000
    inc a
    sta f:$700000
    sta $0100
    lda #$A5
    sta f:$701FFF
    lda f:$701FFF
    sta $0101
    lda #$80
    sta $4200           ; NMI on
forever:
    wai
    bra forever

nmi:
    rep #$20
    .a16
    lda f:$700002
    inc a
    sta f:$700002
    sep #$20
    .a8
    lda $4210           ; acknowledge
    rti

irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
