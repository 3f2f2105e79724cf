; The off-path image: bank $00 entries whose bytes the game never runs at the widths their bodies
; decode, each with exactly those bytes at its address (every block head checked with .assert),
; and the callees around them as logging stand-ins (standin.inc) or small test routines, so that a
; body and the interpreter meet the same callees.
;
;   $8286       the byte BIT $8286 reads ($C0: N and V set)
;   $8885       the table bytes 33 20 34 20 40: AND ($20,S),Y; BIT $20,X; RTI at 16 bits
;   $A009-A06F  the loop head decoded with a 16-bit accumulator and its three calls of $B2DE
;   $A09B-A112  the weighted digit sum from the store of the weight 1000 to its RTL
;   $A113       adds nothing: it copies the total the test chose at $7F:9010-9012 to D+$10-$12
;               and counts its calls at $7F:9013 with the 8-bit accumulator
;               the body calls it with; N and Z as it leaves them, nothing pushed (the
;               flags of the open-bus load of $11:5734 stay off the stack)
;   $B2DE       a logging stand-in (RTS)
;   $B98E       counts its calls at $7F:9014 and keeps each one's D+$02-$03 from $7F:9016 (RTL);
;               the product stays as the test left it
;   $C203       the word the loop head's decoding compares
;   $C8BC-C8DB  the long call whose operand $C8BD decodes; the COP's handler returns at once, the
;               BRL ends at $1F03, the WAI of the fixture's caller
;   $82:862C    a logging stand-in (RTL)
;
; Work RAM the tests use: $7F:8000 the stand-ins' log, $7F:9010-9014 above.
.include "snes.inc"
.p816
.smart

SNES_HEADER "VORTLE OFFPATH", $30, $0A, $03

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

.segment "CODE"
.org $808000
reset:
    sei
    stp
cop_handler:
    rti

    .res $808286 - *, $FF
    .byte $C0

; $8885: one word of a table of the game's and the start of the next two.
    .res $808885 - *, $FF
    .a16
    .i16
    and ($20,s),y
    bit $20,x
    rti

; $A009 read with a 16-bit accumulator.
    .res $80A009 - *, $FF
    .a16
loop_head:
    lda $0850,x
    and #$0A38
    asl a
    sta $00
    lda $0850,x
    and #$0A07
    clc
    adc $00
    sta $03D0,x
    dex
    bpl loop_head
    .assert * = $80A021, error, "block $A021"
    lda #$8D14
    cmp f:$20C203
    lda #$0871
    sta $00
    lda #$03CF
    sta $02
    sep #$20
    .a8
    lda #$07
    sta $0F
    .assert * = $80A038, error, "call at $A038"
    jsr $B2DE
    .assert * = $80A03B, error, "block $A03B"
    lda #$14
    sta $03D3
    rep #$20
    .a16
    lda #$0875
    sta $00
    lda #$03D3
    sta $02
    sep #$20
    .a8
    lda #$03
    sta $0F
    jsr $B2DE
    .assert * = $80A055, error, "block $A055"
    lda #$13
    sta $03D7
    rep #$20
    .a16
    lda #$0879
    sta $00
    lda #$03D7
    sta $02
    sep #$20
    .a8
    lda #$0B
    sta $0F
    .assert * = $80A06C, error, "call at $A06C"
    jsr $B2DE
    .assert * = $80A06F, error, "the return at $A06F"
    rtl

; $A09B, the weighted digit sum from the thousands step on.
    .res $80A09B - *, $FF
    .a16
    sta $02
    sep #$20
    .a8
    .assert * = $80A09F, error, "call at $A09F"
    jsl $80B98E
    jsr $A113
    .assert * = $80A0A6, error, "block $A0A6"
    rep #$20
    .a16
    lda f:$115732
    and #$00FF
    sta $00
    lda #$0064
    sta $02
    sep #$20
    .a8
    .assert * = $80A0B8, error, "call at $A0B8"
    jsl $80B98E
    jsr $A113
    .assert * = $80A0BF, error, "block $A0BF"
    rep #$20
    .a16
    lda f:$115733
    and #$00FF
    sta $00
    lda #$000A
    sta $02
    sep #$20
    .a8
    .assert * = $80A0D1, error, "call at $A0D1"
    jsl $80B98E
    jsr $A113
    .assert * = $80A0D8, error, "block $A0D8"
    lda f:$115734
    sta $04
    stz $05
    stz $06
    stz $07
    .assert * = $80A0E4, error, "call at $A0E4"
    jsr $A113
    .assert * = $80A0E7, error, "block $A0E7"
    lda $12
    asl a
    asl a
    asl a
    asl a
    and #$1E
    sta $0855
    lda $11
    lsr a
    lsr a
    lsr a
    lsr a
    sta $0850
    lda $11
    and #$0F
    sta $0851
    lda $10
    lsr a
    lsr a
    lsr a
    lsr a
    sta $0852
    lda $10
    and #$0F
    sta $0853
    .assert * = $80A112, error, "the return at $A112"
    rtl
    .assert * = $80A113, error, "$A113"
; The add of the digit sum: the total the test chose, whatever was multiplied.
    .a8
    lda f:$7F9010
    sta $10
    lda f:$7F9011
    sta $11
    lda f:$7F9012
    sta $12
    lda f:$7F9013
    inc a
    sta f:$7F9013
    rts

    .res $80B2DE - *, $FF
    STANDIN $B2DE, rts

; The multiply: counted, its multiplier D+$02-$03 kept from $7F:9016 on, a word per call.
    .res $80B98E - *, $FF
    php
    rep #$30
    .a16
    .i16
    pha
    phx
    lda f:$7F9014
    inc a
    sta f:$7F9014
    asl a
    tax
    lda $02
    sta f:$7F9014,x
    plx
    pla
    plp
    rtl

    .res $80C203 - *, $FF
    .word $8D14

; $C8BC: the game's long call, whose operand $C8BD decodes with an 8-bit accumulator and 16-bit
; index registers as BIT $8286; PLY; TYA; BEQ; LDA #$05; CLC; ADC #$24; the same call; CPX #$D000;
; COP; ORA ($C8,X); CPY #$F008; ORA $4C,S; BRL.
    .res $80C8BC - *, $FF
    .byte $22, $2C, $86, $82
    .assert * = $80C8C0, error, "PLY at $C8C0"
    .a8
    .i16
    ply
    tya
    beq :+
    .assert * = $80C8C4, error, "block $C8C4"
    lda #$05
:   .assert * = $80C8C6, error, "block $C8C6"
    clc
    adc #$24
    .assert * = $80C8C9, error, "call at $C8C9"
    jsl $82862C
    .assert * = $80C8CD, error, "block $C8CD"
    cpx #$D000
    .assert * = $80C8D0, error, "COP at $C8D0"
    .byte $02, $00                      ; COP, its signature byte ours
    ora ($C8,x)
    cpy #$F008
    ora $4C,s
    .byte $82
    .word .loword($001F03 - $00C8DC)    ; BRL to the caller's WAI at $00:1F03

    SNES_VECTORS reset, reset, reset, reset, cop_handler

.segment "BANK82"
.org $828000
    .res $82862C - *, $FF
    STANDIN $862C, rtl
