; The off-path image: bank $00 entries whose bytes the game never runs at the widths their bodies
; decode, each with exactly those bytes at its address (every block head checked with .assert),
; and the callees around them as logging stand-ins (standin.inc) or small test routines, so that a
; body and the interpreter meet the same callees.
;
;   $8286       the byte BIT $8286 reads ($C0: N and V set)
;   $8885       the table bytes 33 20 34 20 40: AND ($20,S),Y; BIT $20,X; RTI at 16 bits
;   $9DDA-9E9E  mode $12's set-up step (mode12_setup_9dda.inc), whose wider decodings run on
;               into $AC92-$AD26 and $AEDB-$AF3E: those hold the bytes of the game's code there
;               as 8-bit-accumulator, 16-bit-index code (8.218's stream, which read at 16 bits
;               gives the other); $AE93 (RTS, X from $7F:9020) and $ACD6 log and return
;   $A009-A06F  the loop head decoded with a 16-bit accumulator and its three calls of $B2DE
;   $A09B-A112  the weighted digit sum from the store of the weight 1000 to its RTL
;   $A113       adds nothing: it copies the total the test chose at $7F:9010-9012 to D+$10-$12
;               and counts its calls at $7F:9013 with the 8-bit accumulator
;               the body calls it with; N and Z as it leaves them, nothing pushed (the
;               flags of the open-bus load of $11:5734 stay off the stack)
;   $B2DE       a logging stand-in (RTS)
;   $B98E       counts its calls at $7F:9014 and keeps each one's D+$02-$03 from $7F:9016 (RTL);
;               the product stays as the test left it
;   $B87D-B88E  the tables $B87D, $B87F and $B889 + Y the wide decodings read (Y up to 4)
;   $C203       the word the loop head's decoding compares
;   $C8BC-C8DB  the long call whose operand $C8BD decodes; the COP's handler returns at once, the
;               BRL ends at $1F03, the WAI of the fixture's caller
;   $80:B88F    BIT $2140; RTS (the IRQ handler, reached by a JSR of the wide decoding)
;   $82:8593    a logging stand-in (RTL), $82:862C likewise
;   $8B:FF07-FFFF  249 bytes (37i + 11) that the 16-bit-accumulator decoding's block move, its
;               source in bank $0B counting down from $0006, copies into work RAM page 0
;   $8D:9E5E-9E9E  65 bytes (11i + 3) the shared tail's copy loop reads once DB is $8D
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
; A BRK ends the run where the caller's WAI would: the interpreter reaches one when, after the
; 16-bit-accumulator decoding of $9DDA yielded inside its block move with an 8-bit accumulator in
; force, it decodes LDA #$0020 at $9E07 as LDA #$20 and a BRK.
brk_handler:
    wai

    .res $808286 - *, $FF
    .byte $C0

; $8885: one word of a table of the game's and the start of the next two.
    .res $808885 - *, $FF
    .a16
    .i16
    and ($20,s),y
    bit $20,x
    rti

.include "mode12_setup_9dda.inc"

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

; The stream mode $12's set-up step reaches by its BRL when decoded with 16-bit index registers.
    .res $80AC92 - *, $FF
    .a8
    .i16
wide_ac92:
    ldy #$A504
    asl a
    beq :+
    tay
    iny
:   .assert * = $80AC9A, error, "call at $AC9A"
    jsr $AE93
    lda $01CE,x
    beq :+
    .assert * = $80ACA2, error, "RTS at $ACA2"
    rts
:   lda $01EE,x
    bne @acbb
    .assert * = $80ACA8, error, "block $ACA8"
    lda $0176,x
    ora $84
    bne @acc4
    lda $01C6,x
    bne @acbb
    .assert * = $80ACB4, error, "block $ACB4"
    lda $01BE,x
    cmp #$A0
    bcc @acc4
@acbb:
    .assert * = $80ACBB, error, "block $ACBB"
    lda $0A
    beq @acc4
    sta $00
    jmp $AEDB
@acc4:
    .assert * = $80ACC4, error, "block $ACC4"
    lda $01EE,x
    bne @ad26
    lda $08B4,x
    cmp $01E6,x
    beq @ad26
    .assert * = $80ACD1, error, "block $ACD1"
    ldy #$4C05
    sta $C0,s
    .assert * = $80ACD6, error, "entry $ACD6"
    jmp .loword(standin_ACD6)
    .res $80AD26 - *, $FF
@ad26:
    rts

    .res $80AE93 - *, $FF
    jmp .loword(standin_AE93)
    .res $80AEDB - *, $FF
    .a8
    .i16
wide_aedb:
    lda $45,x
    bne @aefa
    lda $01EE,x
    lsr a
    tay
    lda $B889,y
    sta $45,x
    lsr $00
    bcc @aefb
    .assert * = $80AEED, error, "block $AEED"
    lda $01E6,x
    cmp $B87D,y
    beq @aefa
    bcc @af0b
    dec $01E6,x
@aefa:
    .assert * = $80AEFA, error, "RTS at $AEFA"
    rts
@aefb:
    lda $08F4,x
    and #$02
    sta $08F4,x
    lda $01E6,x
    cmp $B87F,y
    bcs @af0f
@af0b:
    .assert * = $80AF0B, error, "block $AF0B"
    inc $01E6,x
    rts
@af0f:
    .assert * = $80AF0F, error, "block $AF0F"
    lda $017E,x
    and #$C0
    beq @af3e
    lda $01EE,x
    bne @af3e
    .assert * = $80AF1B, error, "block $AF1B"
    inc $01E6,x
    lda #$0D
    sta $45,x
    lda $01E6,x
    cmp #$0D
    bcc @af3e
    .assert * = $80AF29, error, "block $AF29"
    lda #$01
    sta $01CE,x
    lda #$0A
    sta $3D,x
    txa
    beq @af37
    lda #$05
@af37:
    .assert * = $80AF37, error, "block $AF37"
    clc
    adc #$24
    .assert * = $80AF3A, error, "call at $AF3A"
    jsl $82862C
@af3e:
    .assert * = $80AF3E, error, "RTS at $AF3E"
    rts

    .res $80B2DE - *, $FF
    STANDIN $B2DE, rts

; The wide decodings' tables, each read at $xxxx + Y: the test's own bytes.
    .res $80B87D - *, $FF
    .byte $05, $00, $06, $00, $07, $00, $08, $00, $09, $00, $0A, $00, $11, $00, $22, $00, $33, $00
; The IRQ handler as the 16-bit-accumulator decoding of $9DDA reaches it, by a JSR: a read of
; sound port 0 (in bank $8D, the bank the move left), which lets a test see which of the IRQ
; vector stub's bodies it runs under, then an RTS.
    .assert * = $80B88F, error, "IRQ handler at $80:B88F"
    bit $2140
    rts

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

; Where the RTS at $AF0E returns after the 16-bit decoding's PEA $BD08 ($BD08 + 1): a return to
; the caller's JSR, still on the stack.
    .res $80BD09 - *, $FF
    rts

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

; The callees of the wide decodings, logging; $AE93 leaves the X the test chose at $7F:9020.
.macro AE93_RET
    php
    rep #$30
    pha
    lda f:$7F9020
    tax
    pla
    plp
    rts
.endmacro
standin_AE93:
    STANDIN $AE93, AE93_RET
standin_ACD6:
    STANDIN $ACD6, rts

; The IRQ vector stub the 16-bit-accumulator decoding of $9DDA calls at $FFA9.
.segment "STUBS"
.org $80FFA0
    .res 9, $FF
    .assert * = $80FFA9, error, "IRQ stub at $FFA9"
    jml $80B88F

    SNES_VECTORS reset, reset, reset, brk_handler, cop_handler

.segment "BANK82"
.org $828000
; The sound upload as the 16-bit-accumulator decoding calls it: a logging stand-in returning by
; RTL with the widths it found.
    .res $828593 - *, $FF
    jmp .loword(standin_8593)
    .res $82862C - *, $FF
    STANDIN $862C, rtl
standin_8593:
    STANDIN $8593, rtl

; The bytes the 16-bit-accumulator decoding of $9DDA reads in the banks its block move names.
.segment "BANK8B"
.org $8B8000
    .res $8BFF07 - *, $FF
    .repeat 249, i
    .byte (37 * i + 11) .mod 256
    .endrepeat
.segment "BANK8D"
.org $8D8000
    .res $8D9E5E - *, $FF
    .repeat 65, i
    .byte (11 * i + 3) .mod 256
    .endrepeat
