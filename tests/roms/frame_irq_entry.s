; The interrupt entry's time: a V+H timer IRQ at HTIME 50 is taken twice while the main line
; waits (WAI), first in emulation mode at line 2, then in native mode at line 4. The handler's
; first two instructions are SEP and the counter latch (LDA $2137); it then stores the latched
; dot and line and switches the timer off.
;
; Work RAM: $0010-$0013 the emulation-mode IRQ's dot (low, high bit) and line (low, high bit),
; $0014-$0017 the native-mode IRQ's; $0020 four times the IRQs taken; $0000 = $600D when both
; were taken.
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME IRQ ENTRY", $20, $07, $00

HTIME_DOT = 50

.segment "CODE"
reset:
    ; Emulation mode, 8-bit registers, the stack in page 1.
    sei
    ldx #$FF
    txs
    lda #HTIME_DOT
    sta $4207
    stz $4208
    lda #2
    sta $4209
    stz $420A
    lda #$30                ; V+H IRQ
    sta $4200
    cli
    wai
    ; Native mode (8-bit registers still), the next IRQ two lines on.
    clc
    xce
    lda #4
    sta $4209
    lda #$30
    sta $4200
    wai
    lda #<RESULT_PASS
    sta $0000
    lda #>RESULT_PASS
    sta $0001
idle:
    wai
    bra idle

irq:
    sep #$20
    lda $2137
    ldx $0020
    lda $213C
    sta $0010,x
    lda $213C
    and #$01
    sta $0011,x
    lda $213D
    sta $0012,x
    lda $213D
    and #$01
    sta $0013,x
    inx
    inx
    inx
    inx
    stx $0020
    lda $4211               ; acknowledge
    stz $4200               ; the timer off
    rti

nmi:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
