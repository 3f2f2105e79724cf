; One pass of the game's main loop at the addresses of its calls (so every JSL and JSR pushes
; the game's own return bytes, $80:8112 ... $81A2), entered at $80:8108 by JSR and ending with
; RTS, with the frame-flag test in front of it at $80:8101. Every callee is a stand-in that logs
; its number and the three bytes above the stack to $1D00 + 4n (n at $1CFF) and returns with RTS or
; RTL; the kernel's differential runs meet the same stand-ins on the native side. The debug
; controls' switch at $81:800E is 0 here; the test sets it in the image when it wants it on.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL MAIN LOOP", $30, $07, $00

.macro STUB k, common
    lda #k
    jmp common
.endmacro

.segment "CODE"
.org $8000
; The reset's first stretch from the reset vector on: native mode, D = 0, the stack at $1FFF,
; the receiver detection and its set-up, the satellite defaults, the I/O silenced, the WRAM
; clear and its leftovers. Added after it: the stack handed back to the test's ($20F0, above
; the stretch's $1FFF) and an RTS.
reset_boot_4a:
    sei
    clc
    xce
    rep #$30
    lda #$0000
    tcd
    lda #$1FFF
    tcs
    sep #$30
    jsl $81FA68
.assert * = $8013, error, "the detection must return to $8012"
    lda f:$7FFFE1
    bne @detected
    jsl $81F80C
.assert * = $801D, error, "the receiver set-up must return to $801C"
@detected:
    lda #$13
    sta f:$7FFFF9
    lda #$02
    sta f:$7FFFFF
    sta f:$7FFFFA
    lda #$00
    sta f:$7FFFFB
    lda #$1E
    sta $1E84
    stz $1E85
    lda #$00
    pha
    plb
    sta $4200
    sta $420C
    sta $420B
    sta $2140
    sta $2141
    sta $2142
    sta $2143
    lda #$80
    sta $2100
.res $805B - *, $EA
    jsl $82805F
.assert * = $805F, error, "the WRAM clear must return to $805E"
    stz $1E1C
    stz $F2
    stz $F4
    lda #$00
    sta f:$7FFFE3
    sta f:$7FFFE4
    rep #$20
    lda #$20F0
    tcs
    sep #$20
    rts
.res $8089 - *, $FF
; The reset's last stretch (entered by JSR here, so a test can meet its end by the added RTS).
reset_boot_4b:
    ldx #$02
    jsl $828593
    jsl $8284C5
.assert * = $8093, error, "the display defaults must return to $8092"
    lda #$80
    pha
    plb
    rep #$20
    lda #$00D0
    sta $4209
    lda #$0098
    sta $4207
    sep #$20
    lda #$01
    sta $420D
    lda #$81
    sta $4200
    sta $190E
    stz $2141
    stz $2142
    stz $2143
    lda #$FC
    sta $2140
    stz $1E87
    stz $1E88
    stz $1566
    lda #$04
    sta $083A
    stz $083B
    stz $083C
    lda #$04
    sta $083D
    sta $0840
    sta $0843
    sta $0846
    lda #$0D
    sta a:$0076
    rts
.res $8101 - *, $FF
main_loop_turn:
    lda $0817
    bne main_loop_frame
    rts
    nop
main_loop_frame:
.assert * = $8108, error, "frame pass must start at $8108"
    lda f:$7FFFFF
    sta a:$00BF
    jsl $81F8BB
.assert * = $8113, error, "first call must return to $8112"
    jsr $B4CE
    jsl $828000
    cli
    lda f:$81800E
    beq fade_check
    lda $27
    and #$C0
    beq @pad1
    lda $27
    bpl @up
    lda f:$7FFFFF
    dec a
    bpl @store
    lda #$00
    bra @store
@up:
    lda f:$7FFFFF
    inc a
@store:
    sta f:$7FFFFF
    inc $00B8
    lda #$01
    sta $1E84
    rep #$20
    lda #$0000
    sta f:$7FFFFA
    sep #$20
@pad1:
    lda $26
    and #$20
    beq @hold
    inc $1917
@hold:
    lda $26
    and #$10
    bne fade_check
    lda $1917
    and #$01
    sta $1917
    beq fade_check
    jmp race
.res $816E - *, $EA
fade_check:
    lda $1923
    beq mode_work
    jsl $828698
    bra pictures
mode_work:
.assert * = $8179, error, "mode work must start at $8179"
    rep #$20
    inc $63
    sep #$20
    jsl $8286EB
    jsl $828701
    jsl $828782
    jsr $85A9
race:
    lda $94
    beq pictures
    jsr $B178
    jsr $B208
pictures:
    jsl $8287FD
    jsl $828525
    jsr $81A9
.assert * = $81A3, error, "last call must return to $81A2"
    stz $0817
    rts
.res $81A9 - *, $FF
    STUB 13, log_short
.res $85A9 - *, $FF
    STUB 8, log_short
.res $B178 - *, $FF
    STUB 9, log_short
.res $B208 - *, $FF
    STUB 10, log_short
.res $B4CE - *, $FF
    STUB 2, log_short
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

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $8000
.res $800E - *, $FF
    .byte $00
log_long1:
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
.res $F80C - *, $FF
    STUB 16, log_long1
.res $F8BB - *, $FF
    STUB 1, log_long1
.res $FA68 - *, $FF
    STUB 17, log_long1

.segment "BANK2"
.org $8000
    STUB 3, log_long2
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
.res $805F - *, $FF
    STUB 18, log_long2
.res $84C5 - *, $FF
    STUB 15, log_long2
.res $8525 - *, $FF
    STUB 12, log_long2
.res $8593 - *, $FF
    stx $1CFE
    STUB 14, log_long2
.res $8698 - *, $FF
    STUB 4, log_long2
.res $86EB - *, $FF
    STUB 5, log_long2
.res $8701 - *, $FF
    STUB 6, log_long2
.res $8782 - *, $FF
    STUB 7, log_long2
.res $87FD - *, $FF
    STUB 11, log_long2
