; Timer IRQs armed in the middle of a line by a busy main line: after a spin of varying length
; the main line latches the counters and arms either the H-IRQ alone at a dot later in the same
; line, or the V+H IRQ at the line it is on and a dot later in it, then spins until the handler
; has run. The handler switches the timer off again and records where it ran, so an IRQ point
; passed over in the line that armed it shows as a later line or dot.
;
; Work RAM (16-bit): $0000 = $600D after set-up, $0010 NMIs, $0012 IRQs, $0014 main-loop
; passes, $0016 the line the last arming read; $0100-$01FF: 64 records of the handler's latched
; dot and line, one per IRQ (record n at $0100 + 4 * (n mod 64)).
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME HIRQ", $20, $07, $00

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
    sep #$20
    .a8
    lda #$80
    sta $4200               ; NMI only
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    cli
loop:
    ; A spin of 16 to 271 turns, varying with the pass count.
    lda $0014
    and #$00FF
    ora #$0010
    tax
spin:
    dex
    bne spin
    ; Where the beam is: latch the counters and read the dot and the line (9 bits each).
    sep #$20
    .a8
    lda $2137
    lda $213C
    xba
    lda $213C
    and #$01
    xba
    rep #$20
    .a16
    clc
    adc #40                 ; a dot 40 on
    cmp #330
    bcc dot_ok
    lda #20                 ; past the line's end: early in the next one
dot_ok:
    sta $4207
    sep #$20
    .a8
    lda $213D
    xba
    lda $213D
    and #$01
    xba
    rep #$20
    .a16
    sta $0016
    sta $4209
    ldy $0012
    lda $0014
    lsr a
    sep #$20
    .a8
    lda #$90                ; NMI and the H-IRQ
    bcc arm
    lda #$B0                ; NMI and the V+H IRQ
arm:
    sta $4200
    rep #$20
    .a16
wait:
    cpy $0012
    beq wait
    inc $0014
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
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda $4211
    lda #$80
    sta $4200               ; the timer off again
    lda $2137
    rep #$20
    .a16
    lda $0012
    and #$003F
    asl a
    asl a
    tax
    sep #$20
    .a8
    lda $213C
    sta $0100,x
    lda $213C
    and #$01
    sta $0101,x
    lda $213D
    sta $0102,x
    lda $213D
    and #$01
    sta $0103,x
    rep #$20
    .a16
    inc $0012
    plx
    pla
    rti

brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
