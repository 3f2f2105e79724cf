; The race's start values (both copies: $80:F273-$F2C9 and $81:C1B8-$C219), the race handler's
; periodic step ($80:ABAC-$ABC5) and the start-line sprites with the countdown's beeps
; ($80:C2BB-$C337, which ends in the countdown routine's own RTS) as 65816 code at the game's
; addresses, for the differential runs of the hand-written pieces. The other stretches fall into an
; RTS here that stands for their caller's. The results figures at $81:9436 and the sound request at
; $82:862C are bare RTLs; the `.assert`s pin the JSLs' return bytes.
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

; ---- start-line sprite lines ----
.res $BB07 - *, $FF
lines:
    .byte $20, $28, $30, $38, $40, $48, $50, $58

; ---- start-line sprites and the countdown's beeps (Y = the sprite tile) ----
.res $C2BB - *, $FF
start_lines:
    phx
    php
    phy                 ; the tile, read back from the stack
    sep #$30
    ldy #$07
@loop:
    lda $025E,y
    bne @next           ; gone for good
    lda $0936,y
    sec
    sbc $9A
    cmp #$F0
    bcs @gone
    pha
    tya
    asl a
    asl a
    asl a
    tax
    pla
    sta $17A0,x
    sta $17A4,x
    lda $BB07,y
    sta $17A1,x
    clc
    adc #$08
    sta $17A5,x
    lda $01,s
    sta $17A2,x
    lda #$3F
    sta $17A3,x
    sta $17A7,x
    lda $01,s
    ora #$10
    sta $17A6,x
    tya
    asl a
    tax
    rep #$20
    stz $1888,x
    sep #$20
    bra @next
@gone:
    lda #$01
    sta $025E,y
@next:
    dey
    bpl @loop
    pla
    plp
    lda $54
    beq @count
    lda #$B5            ; the countdown waits
    sta $3C
    bra @exit
@count:
    lda $3C
    cmp #$B4
    beq @beep
    cmp #$78
    beq @beep
    cmp #$3C
    beq @beep
    plx
    rts
@beep:
    lda #$26
    jsl $82862C
    .assert * - 1 = $C333, error, "start lines: stage sound return"
    inc $C3
@exit:
    plx
    .assert * = $C337, error, "start lines: the countdown's RTS"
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

.segment "BANK2"
.org $8000
.res $862C - *, $FF
sound_request:
    rtl
