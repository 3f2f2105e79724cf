; The game-mode dispatcher as 65816 code at $80:85A9 with the game's handler table at $80:B4F9 and
; its script table at $80:B52B (invented script lists in mode order, so mode $08's one-word list
; runs into mode $09's). Every handler and step address holds a stub that writes its number
; (1, 2, ... in address order; $9DBD shares $9D74's) to $7E:1E00 and returns; the display set-up
; at $82:9182 writes $FF there and returns with RTL. Generated for the kernel's differential
; runs, which meet the same stubs on the native side.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL DISPATCH", $30, $07, $00

.segment "CODE"
.org $8000
.res $8000 - *, $FF
reset:
    bra reset
.res $85A9 - *, $FF
dispatch:
    .a8
    .i8
    lda $75
    beq @script
    lda $76
    asl a
    tay
    lda $B4F9,y
    sta $00
    iny
    lda $B4F9,y
    sta $01
    jmp ($0000)
@script:
    lda $50
    beq @step
    rts
@step:
    lda $76
    asl a
    tax
    lda $B52B,x
    sta $02
    inx
    lda $B52B,x
    sta $03
    ldy $77
    inc $77
    dey
    bmi @start
    tya
    asl a
    tay
    lda ($02),y
    sta $00
    iny
    lda ($02),y
    sta $01
    jmp ($0000)
@start:
    jsr blank
    jsl $829182
    rep #$10
    .i16
    ldx #$0815
@clear:
    stz $00,x
    dex
    cpx #$008F
    bne @clear
    sep #$10
    .i8
    rts
.res $8603 - *, $FF
    jmp body_8603
.res $862A - *, $FF
    jmp body_862A
.res $865A - *, $FF
    jmp body_865A
.res $86E1 - *, $FF
    jmp body_86E1
.res $86E4 - *, $FF
    jmp body_86E4
.res $86F8 - *, $FF
    jmp body_86F8
.res $889B - *, $FF
    jmp body_889B
.res $88BF - *, $FF
    jmp body_88BF
.res $89B4 - *, $FF
    jmp body_89B4
.res $89C8 - *, $FF
    jmp body_89C8
.res $89D7 - *, $FF
    jmp body_89D7
.res $8F26 - *, $FF
    jmp body_8F26
.res $8F69 - *, $FF
    jmp body_8F69
.res $8F9D - *, $FF
    jmp body_8F9D
.res $8FA6 - *, $FF
    jmp body_8FA6
.res $8FF1 - *, $FF
    jmp body_8FF1
.res $91F4 - *, $FF
    jmp body_91F4
.res $91FC - *, $FF
    jmp body_91FC
.res $924C - *, $FF
    jmp body_924C
.res $95A2 - *, $FF
    jmp body_95A2
.res $97B9 - *, $FF
    jmp body_97B9
.res $98B2 - *, $FF
    jmp body_98B2
.res $9C58 - *, $FF
    jmp body_9C58
.res $9D37 - *, $FF
    jmp body_9D37
.res $9D74 - *, $FF
    jmp body_9D74
.res $9DA6 - *, $FF
    jmp body_9DA6
.res $9DBD - *, $FF
    jmp body_9DBD
.res $9DDA - *, $FF
    jmp body_9DDA
.res $9E9F - *, $FF
    jmp body_9E9F
.res $A859 - *, $FF
    jmp body_A859
.res $A9C1 - *, $FF
    jmp body_A9C1
.res $B4F9 - *, $FF
handler_table:
    .word $8603, $89D7, $889B, $A9C1, $95A2, $B55D, $B55D, $B55D, $B55D, $D81B, $DD45, $B55D, $F2D2, $865A, $86E4, $98B2, $9D74, $9DBD, $9E9F, $B7A0, $E6D2, $B736, $98B2, $B5F8, $B7F1
script_table:
    .word scripts_00, scripts_01, scripts_02, scripts_03, scripts_04, scripts_05, scripts_06, scripts_07, scripts_08, scripts_09, scripts_0A, scripts_0B, scripts_0C, scripts_0D, scripts_0E, scripts_0F, scripts_10, scripts_11, scripts_12, scripts_13, scripts_14, scripts_15, scripts_16, scripts_17, scripts_18
.res $B55D - *, $FF
    jmp body_B55D
.res $B5C3 - *, $FF
    jmp body_B5C3
.res $B5F8 - *, $FF
    jmp body_B5F8
.res $B65B - *, $FF
    jmp body_B65B
.res $B736 - *, $FF
    jmp body_B736
.res $B76A - *, $FF
    jmp body_B76A
.res $B7A0 - *, $FF
    jmp body_B7A0
.res $B7EC - *, $FF
    jmp body_B7EC
.res $B7F1 - *, $FF
    jmp body_B7F1
.res $C000 - *, $FF
scripts_00: .word $8F69, $86F8, $89C8
scripts_01: .word $8F69, $8F26
scripts_02: .word $88BF
scripts_03: .word $8F9D, $8FA6, $91F4, $8FF1, $A859
scripts_04: .word $924C, $89C8
scripts_05: .word $B55D
scripts_06: .word $B55D
scripts_07: .word $B55D
scripts_08: .word $B55D
scripts_09: .word $8FA6, $D5D9, $D5FD, $D656, $D79D, $89C8
scripts_0A: .word $D5D9, $DCE6, $D656, $DD2B, $89B4
scripts_0B: .word $B55D
scripts_0C: .word $F24D, $8F9D, $8FA6, $91F4, $F25B, $F266
scripts_0D: .word $862A
scripts_0E: .word $86E1
scripts_0F: .word $97B9
scripts_10: .word $9D37
scripts_11: .word $9DA6
scripts_12: .word $9DDA
scripts_13: .word $B76A, $89C8
scripts_14: .word $8FA6, $E4A9, $E4CB, $E5B0, $89C8
scripts_15: .word $B65B, $89C8
scripts_16: .word $9C58
scripts_17: .word $B5C3
scripts_18: .word $91FC, $B7EC
.res $C200 - *, $FF
blank:
    lda #$80
    sta $2100
    sta $1903
    rts
body_8603:
    lda #1
    sta $7E1E00
    rts
body_862A:
    lda #2
    sta $7E1E00
    rts
body_865A:
    lda #3
    sta $7E1E00
    rts
body_86E1:
    lda #4
    sta $7E1E00
    rts
body_86E4:
    lda #5
    sta $7E1E00
    rts
body_86F8:
    lda #6
    sta $7E1E00
    rts
body_889B:
    lda #7
    sta $7E1E00
    rts
body_88BF:
    lda #8
    sta $7E1E00
    rts
body_89B4:
    lda #9
    sta $7E1E00
    rts
body_89C8:
    lda #10
    sta $7E1E00
    rts
body_89D7:
    lda #11
    sta $7E1E00
    rts
body_8F26:
    lda #12
    sta $7E1E00
    rts
body_8F69:
    lda #13
    sta $7E1E00
    rts
body_8F9D:
    lda #14
    sta $7E1E00
    rts
body_8FA6:
    lda #15
    sta $7E1E00
    rts
body_8FF1:
    lda #16
    sta $7E1E00
    rts
body_91F4:
    lda #17
    sta $7E1E00
    rts
body_91FC:
    lda #18
    sta $7E1E00
    rts
body_924C:
    lda #19
    sta $7E1E00
    rts
body_95A2:
    lda #20
    sta $7E1E00
    rts
body_97B9:
    lda #21
    sta $7E1E00
    rts
body_98B2:
    lda #22
    sta $7E1E00
    rts
body_9C58:
    lda #23
    sta $7E1E00
    rts
body_9D37:
    lda #24
    sta $7E1E00
    rts
body_9D74:
    lda #25
    sta $7E1E00
    rts
body_9DA6:
    lda #26
    sta $7E1E00
    rts
body_9DBD:
    lda #25
    sta $7E1E00
    rts
body_9DDA:
    lda #28
    sta $7E1E00
    rts
body_9E9F:
    lda #29
    sta $7E1E00
    rts
body_A859:
    lda #30
    sta $7E1E00
    rts
body_A9C1:
    lda #31
    sta $7E1E00
    rts
body_B55D:
    lda #32
    sta $7E1E00
    rts
body_B5C3:
    lda #33
    sta $7E1E00
    rts
body_B5F8:
    lda #34
    sta $7E1E00
    rts
body_B65B:
    lda #35
    sta $7E1E00
    rts
body_B736:
    lda #36
    sta $7E1E00
    rts
body_B76A:
    lda #37
    sta $7E1E00
    rts
body_B7A0:
    lda #38
    sta $7E1E00
    rts
body_B7EC:
    lda #39
    sta $7E1E00
    rts
body_B7F1:
    lda #40
    sta $7E1E00
    rts
body_D5D9:
    lda #41
    sta $7E1E00
    rts
body_D5FD:
    lda #42
    sta $7E1E00
    rts
body_D656:
    lda #43
    sta $7E1E00
    rts
body_D79D:
    lda #44
    sta $7E1E00
    rts
body_D81B:
    lda #45
    sta $7E1E00
    rts
body_DCE6:
    lda #46
    sta $7E1E00
    rts
body_DD2B:
    lda #47
    sta $7E1E00
    rts
body_DD45:
    lda #48
    sta $7E1E00
    rts
body_E4A9:
    lda #49
    sta $7E1E00
    rts
body_E4CB:
    lda #50
    sta $7E1E00
    rts
body_E5B0:
    lda #51
    sta $7E1E00
    rts
body_E6D2:
    lda #52
    sta $7E1E00
    rts
body_F24D:
    lda #53
    sta $7E1E00
    rts
body_F25B:
    lda #54
    sta $7E1E00
    rts
body_F266:
    lda #55
    sta $7E1E00
    rts
body_F2D2:
    lda #56
    sta $7E1E00
    rts
.res $D5D9 - *, $FF
    jmp body_D5D9
.res $D5FD - *, $FF
    jmp body_D5FD
.res $D656 - *, $FF
    jmp body_D656
.res $D79D - *, $FF
    jmp body_D79D
.res $D81B - *, $FF
    jmp body_D81B
.res $DCE6 - *, $FF
    jmp body_DCE6
.res $DD2B - *, $FF
    jmp body_DD2B
.res $DD45 - *, $FF
    jmp body_DD45
.res $E4A9 - *, $FF
    jmp body_E4A9
.res $E4CB - *, $FF
    jmp body_E4CB
.res $E5B0 - *, $FF
    jmp body_E5B0
.res $E6D2 - *, $FF
    jmp body_E6D2
.res $F24D - *, $FF
    jmp body_F24D
.res $F25B - *, $FF
    jmp body_F25B
.res $F266 - *, $FF
    jmp body_F266
.res $F2D2 - *, $FF
    jmp body_F2D2

SNES_VECTORS reset, reset, reset, reset, reset

.segment "AT_9182"
display_setup:
    lda #$FF
    sta $7E1E00
    rtl
