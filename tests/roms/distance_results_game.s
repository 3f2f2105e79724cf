; The distance run's result pieces of bank $81 as 65816 code at the game's addresses, rebuilt
; from their steps, for the differential runs of their hand-written forms: the end of step 2
; ($81:C7EF), the skip check ($81:C956), the factor record ($81:C9A7) and the factor ($81:CA05).
; Each `.assert` pins an entry or a return site the game's code pushes.
;
; Every routine they call from elsewhere is a logging stand-in (standin.inc, log at $7F:8000):
; the sound request $82:862C, the figure and label queues $81:C8E1, $80:B431 and $81:C883, and
; the long entries of the factor and bonus figures $80:E938 and $80:E994.
.include "snes.inc"
.p816
.smart

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

SNES_HEADER "DISTANCE RESULTS", $30, $07, $00

.segment "CODE"
.org $808000
reset:
    bra reset
    .a8
    .i8

standin_B431:
    STANDIN $B431, rtl
standin_E938:
    STANDIN $E938, rtl
standin_E994:
    STANDIN $E994, rtl

.macro AT addr, standin
    .res addr - *, $FF
    jmp .loword(standin)
.endmacro

    AT $80B431, standin_B431
    AT $80E938, standin_E938
    AT $80E994, standin_E994

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $818000
    .a8
    .i8
standin_C883:
    STANDIN $C883, rtl
standin_C8E1:
    STANDIN $C8E1, rtl

; ---- the end of step 2: chime, next step, the distance and its label ----
    .res $81C7EF - *, $FF
    .assert * = $81C7EF, error, "step 2's end: entry"
    .a8
    .i8
step2_end:
    lda #$42
    jsl $82862C
    .assert * - 1 = $81C7F4, error, "step 2's end: the chime's return"
    inc $CD
    lda #$20
    sta $8C
    rep #$20
    .a16
    lda #$0020
    sta $0F
    lda #$1932
    sta $00
    lda $1569
    jsl $81C8E1
    rep #$20
    lda #$1927
    sta $00
    lda #$C82F
    sta $02
    lda #$0208
    sta $10
    sep #$20
    .a8
    lda #$81
    sta $04
    jsl $80B431
    rtl

    AT $81C883, standin_C883
    AT $81C8E1, standin_C8E1

; ---- the skip check: a button during steps 2-5 draws the figures still missing ----
    .res $81C956 - *, $FF
    .assert * = $81C956, error, "skip check: entry"
    .a8
    .i8
skip_check:
    lda $21
    ora $26
    beq @done
    lda $CD
    cmp #$02
    bmi @done
    cmp #$06
    bcs @done
    cmp #$03
    bcc @from2
    beq @from3
    cmp #$05
    bcc @from4
    bra @from5
@done:
    rtl
    .res $81C974 - *, $EA
@from2:
    jsl $81C7EF
    .assert * - 1 = $81C977, error, "skip check: the distance's return"
@from3:
    jsl $80E938
    .assert * - 1 = $81C97B, error, "skip check: the factor figure's return"
@from4:
    jsl $80E994
    .assert * - 1 = $81C97F, error, "skip check: the bonus figure's return"
@from5:
    jsl $81C883
    .assert * - 1 = $81C983, error, "skip check: the total's return"
    sep #$20
    lda #$05
    sta $CD
    lda #$02
    sta $8C
    lda #$3C
    sta $88
    lda #$01
    sta $1999
    rtl

; ---- the factor record: 2 x 6 digits become 2 x 9 with the factor after the first row ----
    .res $81C9A7 - *, $FF
    .assert * = $81C9A7, error, "factor record: entry"
    .a8
    .i8
factor_record:
    ldx #$0C
@move:
    lda $03CF,x
    sta f:$7E03D2,x
    dex
    cpx #$07
    bcs @move
    jsr $CA05
    .assert * - 1 = $81C9B7, error, "factor record: the factor's return"
    lda #$4B
    sta $03D6
    lda #$4C
    sta $03D7
    sty $03D8
    lda #$5B
    sta $03DF
    lda #$5C
    sta $03E0
    tya
    clc
    adc #$10
    sta $03E1
    lda #$29
    sta $03CF
    rep #$20
    .a16
    lda $1569
    sep #$20
    .a8
    bne @done
    lda #$FF
    sta $03D5
    sta $03D6
    sta $03D7
    sta $03DE
    sta $03DF
    sta $03E0
    stz $03D8
    lda #$10
    sta $03E1
@done:
    rtl

; ---- the factor: how often 200 goes into the distance, at least 1; A the remainder ----
    .res $81CA05 - *, $FF
    .assert * = $81CA05, error, "factor: entry"
    .a8
    .i8
factor:
    rep #$20
    .a16
    lda $1569
    ldy #$00
@count:
    cmp #$00C8
    bcc @counted
    sbc #$00C8
    iny
    bra @count
@counted:
    cpy #$00
    bne @some
    ldy #$01
@some:
    sep #$20
    .a8
    rts
    .assert * = $81CA20, error, "factor: ends before the bonus multiplication"

.segment "BANK2"
.org $828000
    .a8
    .i8
standin_862C:
    STANDIN $862C, rtl
    .res $82862C - *, $FF
    jmp .loword(standin_862C)
