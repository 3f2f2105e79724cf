; The sound-program upload at the game's addresses: $82:8593 (X = program number, entered by JSL)
; takes the program's 24-bit address from the tables at $82:857E/$8585/$858C and falls into the
; boot-program handshake at $82:85AA, which sends the program block by block (length,
; destination, bytes; a 0 length ends it with the start address) and ends with RTL.
; Programs: 0, 2 and 6 in bank $83 (2 has a block whose last index is $FC and one longer than
; 256 bytes; 6 has a one-byte block), 1 starts at $81:8000 and runs on into bank $82 when the
; index reaches $8000. Programs 3-5 repeat program 0.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL UPLOAD", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

SNES_VECTORS reset, reset, reset, reset, reset

; Program 1: one block of $8010 bytes to $1000 (BRA to itself first), crossing into bank $82.
.segment "BANK1"
.org $8000
    .word $8010, $1000
    .byte $2F, $FE
.repeat $7FFA, i
    .byte <(i * 7 + 3)
.endrepeat

.segment "BANK2"
.org $8000
; The last $14 bytes of program 1's block, then its end: start at $1000.
.repeat $14, i
    .byte <(i * 13 + $40)
.endrepeat
    .word $0000, $1000
.res $857E - *, $FF
    .byte $00, $00, $00, $00, $00, $00, $00
    .byte $80, $80, $81, $80, $80, $80, $84
    .byte $83, $81, $83, $83, $83, $83, $83
.assert * = $8593, error, "upload entry must sit at $8593"
upload:
    lda #$FF
    sta $2140
    lda f:$82857E,x
    sta $00
    lda f:$828585,x
    sta $01
    lda f:$82858C,x
    sta $02
.assert * = $85AA, error, "handshake must sit at $85AA"
transfer:
    stz $1978
    phb
    lda #$00
    pha
    plb
    php
    rep #$30
    ldy #$0000
    lda #$BBAA
@ready:
    cmp $2140
    bne @ready
    sep #$20
    lda #$CC
@block:
    pha
    rep #$20
    lda [$00],y
    iny
    iny
    tax
    lda [$00],y
    iny
    iny
    sta $2142
    sep #$20
    lda #$00
    cpx #$0000
    beq @flag
    lda #$01
@flag:
    sta $2141
    clc
    adc #$7F
    pla
    sta $2140
@echo:
    cmp $2140
    bne @echo
    bvc @done
    lda [$00],y
    iny
    xba
    lda #$00
    rep #$20
    sta $2140
    sep #$20
    dex
    beq @last
@next:
    xba
    lda [$00],y
    iny
    cpy #$8000
    bne @same_bank
    ldy #$0000
    inc $02
@same_bank:
    xba
@wait:
    cmp $2140
    bne @wait
    inc a
    rep #$20
    sta $2140
    sep #$20
    dex
    bne @next
@last:
    cmp $2140
    bne @last
    clc
    adc #$04
@never_zero:
    bne @block
    clc
    adc #$04
    bra @never_zero
@done:
    stz $2140
    stz $2141
    stz $2142
    stz $2143
    plp
    plb
    rtl

.segment "BANK3"
.org $8000
program0:
    .word $0010, $0200
    .byte $2F, $FE
.repeat 14, i
    .byte i + 1
.endrepeat
    .word $0000, $0200
.res $8100 - *, $FF
program2:
    .word $00FD, $0300
    .byte $2F, $FE
.repeat $FB, i
    .byte <(i * 5 + 1)
.endrepeat
    .word $0120, $2000
.repeat $120, i
    .byte <(i * 11 + 9)
.endrepeat
    .word $0000, $0300
.res $8400 - *, $FF
program6:
    .word $0001, $0500
    .byte $77
    .word $0003, $0600
    .byte $2F, $FE, $00
    .word $0000, $0600
