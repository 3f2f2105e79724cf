; The race's rider leaf routines as 65816 code at the game's addresses, for the differential runs
; of their hand-written forms: the vertical step of a jump ($80:C173, the carry on entry taking
; part in its first addition) and the pop-ups' axis step ($80:D16E, with its y entry $80:D169).
; Small entries at $80:8100-$811F set the carry or make the long call, so that every case is
; entered by a plain JSR.
.include "snes.inc"
.p816
.smart

SNES_HEADER "RACE RIDERS", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

; ---- entries of the cases ----
.res $8100 - *, $FF
    .a8
    .i8
step_carry_set:
    sec
    jsr $C173
    .assert * - 1 = $8103, error, "vertical step with carry: return"
    rts
.res $8108 - *, $FF
step_carry_clear:
    clc
    jsr $C173
    .assert * - 1 = $810B, error, "vertical step without carry: return"
    rts
.res $8110 - *, $FF
axis_x:
    jsl $80D16E
    .assert * - 1 = $8113, error, "axis step: return"
    rts
.res $8118 - *, $FF
axis_y:
    jsl $80D169
    .assert * - 1 = $811B, error, "y axis step: return"
    rts

; ---- one vertical step: the fall speed grows by the gravity, the line follows it less the lift
.res $C173 - *, $FF
vertical_step:
    lda $08E4,x
    adc $08FC,x
    sta $08E4,x
    lda $08EC,x
    adc #$00
    sta $08EC,x
    adc $01
    bcc @no_wrap
    lsr $0904,x
@no_wrap:
    sec
    sbc $08DC,x
    sta $01
    bcs @done
    lda #$01
    sta $0904,x
    lda $01
@done:
    rts

; ---- the pop-ups' axis step: X = 2 x slot (x axis) or 2 x slot + 8 (y axis) ----
.res $D169 - *, $FF
axis_step_y:
    txa
    clc
    adc #$08
    tax
    .assert * = $D16E, error, "axis step entry"
axis_step:
    lda $1510,x
    asl a
    asl a
    asl a
    asl a
    sta $01
    ldy #$00
    lda $1510,x
    lsr a
    lsr a
    lsr a
    lsr a
    cmp #$08
    bcc @positive
    ora #$F0
    ldy #$FF
@positive:
    sta $00
    sty $02
    lda $1520,x
    clc
    adc $01
    sta $1520,x
    php
    lda $1500,x
    adc $00
    sta $1500,x
    lda $1501,x
    adc $02
    sta $1501,x
    plp
    lda $00
    adc #$00
    rtl
