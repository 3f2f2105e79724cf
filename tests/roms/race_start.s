; The race's start values (both copies: $80:F273-$F2C9 and $81:C1B8-$C219) and the race handler's
; periodic step ($80:ABAC-$ABC5) as 65816 code at the game's addresses, for the differential runs
; of the hand-written pieces. Each stretch falls into an RTS here that stands for its caller's.
; The results figures at $81:9436 are a bare RTL; the `.assert` pins the JSL's return bytes.
.include "snes.inc"
.p816
.smart

SNES_HEADER "RACE START", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

; ---- periodic step ----
.res $ABAC - *, $FF
    .a8
    .i8
periodic:
    lda $63
    and #$0F
    bne @no_figures
    jsl $819436
    .assert * - 1 = $ABB5, error, "periodic: figures return"
@no_figures:
    lda $60
    lsr a
    bcc @done
    lda #$58
    sta a:$0000
    ldx #$07
    lda #$1C
    ldy #$1C
    .assert * - 1 = $ABC5, error, "periodic: end"
@done:
    rts

; ---- start values, bank $80 copy (flag 0) ----
.res $F273 - *, $FF
setup0:
    lda #$05
    sta $54
    lda #$A0
    sta $0CD5
    lda #$C0
    ldx #$07
@lines:
    sta $0936,x
    sec
    sbc #$10
    dex
    bpl @lines
    lda #$0E
    sta $01F6
    lda #$08
    sta $018E
    lda #$09
    sta $0266
    lda #$38
    sta $0196
    lda #$06
    sta $01E6
    sta $0236
    lda #$01
    sta $019E
    sta $01DE
    sta $08C4
    sta a:$0094
    sta a:$0075
    sta $1923
    lda #$19
    sta f:$002109
    lda #$01
    sta f:$00210C
    lda #$17
    sta $1905
    .assert * - 1 = $F2C9, error, "start values 0: end"
    rts

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $8000
.res $9436 - *, $FF
figures:
    rtl

; ---- start values, bank $81 copy (flag 1) ----
.res $C1B8 - *, $FF
setup1:
    lda #$05
    sta $54
    lda #$A0
    sta $0CD5
    lda #$C0
    ldx #$07
@lines:
    sta $0936,x
    sec
    sbc #$10
    dex
    bpl @lines
    lda #$0E
    sta $01F6
    lda #$08
    sta $018E
    lda #$09
    sta $0266
    lda #$38
    sta $0196
    lda #$B8
    sta $01B6
    stz $0904
    lda #$06
    sta $01E6
    sta $08B4
    sta $0236
    lda #$01
    sta $019E
    sta $01DE
    sta $08C4
    sta a:$0094
    sta a:$0075
    sta $1923
    lda #$19
    sta f:$002109
    lda #$01
    sta f:$00210C
    lda #$17
    sta $1905
    .assert * - 1 = $C219, error, "start values 1: end"
    rts
