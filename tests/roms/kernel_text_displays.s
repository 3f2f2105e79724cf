; Three stretches of the game's display code rebuilt at the game's addresses, each fitted to its
; range so that every inner call pushes the game's own return bytes: the results banner
; ($80:96B1-$96D2), the results list's reveal step ($80:9713-$97A4) and the count screen's tail
; ($80:DE65-$DF25). Every callee is a stand-in that logs a number (the sound queue: the command
; in A, keeping A, X and the flags) and the three bytes above the stack to $1D00 + 4n (n at
; $1CFF), then returns. The tables
; the stretches read are recognisable values of our own: the clock addresses at $80:97A5 and the
; fixed record at $80:DF26. The Start switch at $81:800E is 0; the test sets it when it wants it.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL TEXT DISPLAYS", $30, $07, $00

.macro STUB k, common
    lda #k
    jmp common
.endmacro

.segment "CODE"
.org $8000
reset:
    bra reset
log_short:
    ldx $1CFF
    sta $1D00,x
    lda 1,s
    sta $1D01,x
    lda 2,s
    sta $1D02,x
    lda 3,s
    sta $1D03,x
    txa
    clc
    adc #$04
    sta $1CFF
    rts

.res $96B1 - *, $FF
results_banner:
    jsr $FE68
.assert * = $96B4, error, "the pending score must return to $96B3"
    lda #$43
    jsl $82862C
.assert * = $96BA, error, "the sound must return to $96B9"
    rep #$20
    lda #$0CE5
    sta $02
    lda #$1B16
    sta $00
    sep #$20
    lda #$20
    sta $0F
    ldy #$05
    jsl $8283E2
.assert * = $96D2, error, "the digits must return to $96D1"
    rts
.assert * = $96D3, error, "the banner ends at $96D2"

.res $9713 - *, $FF
reveal_step:
    ldx $7C
    rep #$20
    dec $8A
    sep #$20            ; Z still from the 16-bit decrement
    beq end_mode
    lda f:$81800E
    beq @count
    lda $21
    and #$10
    bne end_mode
@count:
    dec a:$0088
    bne @done
    lda #$20
    sta a:$0088
    lda $044F
    cmp #$0A
    bcc reveal
    jsr $A457
.assert * = $973D, error, "the shown list must return to $973C"
@done:
    rts
end_mode:
    lda #$02
    sta $76
    stz $75
    stz $77
    dec $1923
    inc $7D
    rts
reveal:
    lda $044F
    asl a
    tax
    adc $044F
    tay
    lda $0819,y
    inc a
    beq empty
    rep #$20
    lda $0819,y
    sta $03AE
    sep #$20
    lda $081B,y
    sta $03B0
    lda #$42
    jsl $82862C
.assert * = $9771, error, "the reveal sound must return to $9770"
    rep #$20
    lda $97A5,x
    sta $00
    sep #$20
    jsr $C58D
.assert * = $977D, error, "the time must return to $977C"
next:
    inc $044F
    lda $044F
    cmp #$0A
    beq last
    rts
empty:
    lda $044F
    bne @nine
    lda #$0A
    sta $044F
    lda #$01
    sta $88
    rts
@nine:
    lda #$09
    sta $044F
    bra next
last:
    lda #$43
    jsl $82862C
.assert * = $97A4, error, "the last sound must return to $97A3"
    rts
.assert * = $97A5, error, "the reveal step ends at $97A4"
    .word $1900, $1940, $1980, $19C0, $1A00, $1A40, $1A80, $1AC0, $1B00, $1B40

.res $A457 - *, $FF
    STUB 2, log_short
.res $B2DA - *, $FF
    STUB 1, log_short
.res $C58D - *, $FF
    STUB 3, log_short

.res $DE65 - *, $FF
record_and_show_count:
    lda $09C5
    cmp $1E88
    bcc @kept
    sta $1E88
@kept:
    lda $1E87
    bmi @show
    cmp #$0A
    bcc @show
    jmp tail
@show:
    rep #$20
    lda #$1950
    sta $00
    lda #$DF26
    sta $02
    sep #$20
    jsr $B2DA
.assert * = $DE8D, error, "the fixed record must return to $DE8C"
    rep #$20
    lda #$1956
    sta $00
    lda #$03CF
    sta $02
    sep #$20
    lda #$01
    sta $03D0
    lda #$00
    sta $03D1
    sta $03D2
    sta $03D3
    sta $03D4
    lda #$11
    sta $03D5
    lda #$10
    sta $03D6
    sta $03D7
    sta $03D8
    sta $03D9
    lda $09C5
    cmp $09C9
    beq @queue
    lda #$FF
    sta $03D0
    sta $03D5
    lda $09C5
    ldx #$00
@tens:
    cmp #$0A
    bcc @ones
    sec
    sbc #$0A
    inx
    bra @tens
@ones:
    sta $03D2
    ora #$10
    sta $03D7
    txa
    sta $03D1
    ora #$10
    sta $03D6
    cpx #$00
    bne @queue
    lda #$FF
    sta $03D1
    sta $03D6
    lda $03D7
    cmp #$10
    bne @queue
    lda #$FF
    sta $03D2
    sta $03D3
    sta $03D7
    sta $03D8
@queue:
    lda #$25
    sta $03CF
    jsr $B2DA
.assert * = $DF1A, error, "the count record must return to $DF19"
tail:
    rep #$20
    lda #$0180
    sta $88
    sep #$20
    inc $77
    rts
.assert * = $DF26, error, "the count screen's tail ends at $DF25"
    .byte $13, $E1, $E2, $E3

.res $FE68 - *, $FF
    STUB 4, log_short

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $8000
.res $800E - *, $FF
    .byte $00

.segment "BANK2"
.org $8000
log_long2:
    ldx $1CFF
    sta $1D00,x
    lda 1,s
    sta $1D01,x
    lda 2,s
    sta $1D02,x
    lda 3,s
    sta $1D03,x
    txa
    clc
    adc #$04
    sta $1CFF
    rtl
.res $83E2 - *, $FF
    STUB 5, log_long2
.res $862C - *, $FF
; The sound queue logs its command and keeps A, X and the flags, as the game's queue does.
    php
    phx
    pha
    ldx $1CFF
    sta $1D00,x
    lda 4,s
    sta $1D01,x
    lda 5,s
    sta $1D02,x
    lda 6,s
    sta $1D03,x
    txa
    clc
    adc #$04
    sta $1CFF
    pla
    plx
    plp
    rtl
