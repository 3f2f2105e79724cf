; Loop routines for the kit benchmark (bench/kit_bench.cpp has their translated bodies). The
; block addresses the bodies name are asserted here.
.include "snes.inc"
.p816

SNES_HEADER "KIT LOOPS", $20, $07, $00

.segment "CODE"
.org $8000
reset:
    sei
    clc
    xce
idle:
    stp

; $8100 (16-bit): the sum of 256 words.
    .res $8100 - *, $EA
.a16
.i16
sum16:
    ldx #$0000
    lda #$0000
sum16_loop:
    .assert sum16_loop = $8106, error
    clc
    adc $1000,x
    inx
    inx
    cpx #$0200
    bne sum16_loop
    .assert * = $8111, error
    sta $10
    rts

; $8200 (8-bit): 256 bytes shifted, mixed and stored.
    .res $8200 - *, $EA
.a8
.i8
xform8:
    ldx #$00
xform8_loop:
    .assert xform8_loop = $8202, error
    lda $1000,x
    asl a
    eor #$5A
    sta $1200,x
    inx
    bne xform8_loop
    .assert * = $820E, error
    rts

; $8300 (16-bit): 128 passes of direct-page work and a subroutine call.
    .res $8300 - *, $EA
.a16
.i16
calls:
    ldy #$0080
calls_loop:
    .assert calls_loop = $8303, error
    lda $10
    clc
    adc $12
    sta $10
    jsr calls_sub
    .assert * = $830D, error
    dey
    bne calls_loop
    .assert * = $8310, error
    rts
    .res $8320 - *, $EA
calls_sub:
    lda $14
    eor #$5555
    sta $14
    rts

SNES_VECTORS reset, idle, idle, idle, idle
