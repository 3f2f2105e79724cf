; HiROM cartridge for the loader and the memory map: a header at $FFC0, code in the $00:8000
; mirror of $C0:8000, and markers at known places of both banks so tests can check the mapping.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DEV HIROM MAP", $21, $07, $00

.segment "LOWDATA"
low_marker:
    .byte "LOW0", $C0, $00, $00, $00      ; file offset 0 = $C0:0000

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$30
    .a16
    .i16
    ldx #$1FFF
    txs
    lda #RESULT_PASS
    sta $0000
forever:
    bra forever

nmi:
irq:
brk_handler:
cop_handler:
    rti

.segment "BANK1"
bank1_marker:
    .byte "BNK1", $C1, $00, $00, $00      ; file offset $10000 = $C1:0000

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
