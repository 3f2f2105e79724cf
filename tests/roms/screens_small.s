; The receiver's frame-count restart ($81:F999-$F9A8, which ends in its own RTS to the poll) and
; the bonus multiplication ($81:CA24-$CA36, entered with the caller's P pushed; it pulls P and
; makes the RTL) as 65816 code at the game's addresses, for the differential runs of the
; hand-written pieces.
.include "snes.inc"
.p816
.smart

SNES_HEADER "SCREENS SMALL", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $8000

; ---- the bonus multiplication: Y = the count of whole 200s, at least 1 ----
.res $CA24 - *, $FF
    .a8
    .i8
scale:
    dey
    rep #$20
    .a16
    lda $1569
@sum:
    sta $0C
    dey
    bmi @done
    clc
    adc $1569
    bra @sum
@done:
    plp
    .assert * = $CA36, error, "scale: the RTL"
    rtl

; ---- the receiver's frame count restarts ----
.res $F999 - *, $FF
    .a8
    .i8
count_reset:
    pha
    rep #$20
    .a16
    lda #$0000
    sta f:$7FFFFA
    sep #$20
    .a8
    ldx #$01
    pla
    .assert * = $F9A8, error, "count reset: the RTS"
    rts
