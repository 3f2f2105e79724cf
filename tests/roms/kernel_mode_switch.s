; Mode switching and the screen fade as 65816 code at the game's addresses: next mode ($80:8F15)
; falling into restart ($80:8F17), and the fade step ($82:8698, entered by JSL). The sound-command
; queue at $82:862C is a stub that writes A to $7E:1E01 and its three return bytes to $7E:1E02-$7E:1E04, then
; returns with RTL; the kernel's
; differential runs meet the same stub on the native side.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL MODE SWITCH", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset
.res $8F15 - *, $FF
next_mode:
    inc $76
restart:
    stz $2143
    stz $75
    stz $77
    lda #$FF
    sta $1923
    rts

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK2"
.org $8000
.res $862C - *, $FF
queue_sound:
    sta $7E1E01
    lda 1,s
    sta $7E1E02
    lda 2,s
    sta $7E1E03
    lda 3,s
    sta $7E1E04
    rtl
.res $8698 - *, $FF
fade_step:
    lda $1903
    and #$0F
    clc
    adc $1923
    bpl @not_out
    stz $9A
    stz $9B
    stz $9C
    stz $9D
    stz $1958
    stz $1E0C
    lda #$80
    jsl $82862C
    lda #$01
    sta $1E84
    lda #$80
    sta $1903
    stz $2142
    stz $1961
    stz $1962
    stz $1963
    stz $1964
    stz $CA
    stz $86
    stz $87
    stz $1E0C
    stz $1923
    lda #$80
    sta $1903
    rtl
@not_out:
    cmp #$0F
    bcc @dimmer
    stz $1923
    lda #$0F
    sta $1903
    rtl
@dimmer:
    sta $1903
    rtl
