; Game mode 9's handler at $80:D81B (timed_run_d81b.inc, the bytes the game-shaped images hold)
; with the run's routines rebuilt from their steps at their addresses: the clock warning $80:D8EF,
; the per-object call $80:D968 through the list at $80:D234, the far-background scroll $80:DA0E and
; the broadcast-end check $80:DFB9. Every other callee is a logging stand-in (standin.inc, the log
; at $7F:8000) reached by a jump from its own address, so that the log shows each call in order
; with its S and return bytes, direct page and registers, and the callee changes nothing. Each
; `.assert` pins an entry or a return site the game's code pushes.
.include "snes.inc"
.p816
.smart

SNES_HEADER "TIMED RUN GAME", $30, $07, $00

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

.macro STAND addr, ret
.ident(.sprintf("stand_%06X", addr)):
    STANDIN addr, ret
    .a8
    .i8
.endmacro
.macro NEAR addr
    .res addr - *, $FF
    .assert * = addr, error, .sprintf("$%06X taken", addr)
    jmp .loword(.ident(.sprintf("stand_%06X", addr)))
.endmacro
.macro FAR addr
    .res addr - *, $FF
    .assert * = addr, error, .sprintf("$%06X taken", addr)
    jml .ident(.sprintf("stand_%06X", addr))
.endmacro

.segment "CODE"
.org $808000
reset:
    bra reset
    .a8
    .i8

; ---- the callees' addresses, the list and the routines ----
; $80:8F15 lies two bytes before $80:8F17 (the game's next-mode entry falls into the restart):
; a branch to its stand-in's jump after the restart's.
    .res $808F15 - *, $FF
    bra @next_mode
    NEAR $808F17
@next_mode:
    jmp .loword(stand_808F15)
    NEAR $80AB34
    NEAR $80ABCD
    NEAR $80BCF3
    NEAR $80BF5C
    NEAR $80C057
    NEAR $80C09F
    NEAR $80C0B4
    NEAR $80C391
    NEAR $80CA98

; The run's per-object list: 19 routines in bank $80.
    .res $80D234 - *, $FF
object_list:
    .word $D97C, $C057, $F78E, $FBF5, $DBFC, $ABCD, $C391, $F931, $CA98, $BCF3
    .word $DA2A, $DA0E, $DC70, $BF5C, $C0B4, $C09F, $DA77, $F757, $DA55

    .res $80D81B - *, $FF
.include "timed_run_d81b.inc"

; $80:D8EF, the clock warning: minute $1E or $37 with 1,800 frames or more of it counted sets the
; warning palette's flag DP $CA.
    .assert * = $80D8EF, error, "$D8EF"
    lda $7FFFFF
    cmp #$1E
    beq @late
    cmp #$37
    bne @out
@late:
    rep #$20
    .a16
    lda $7FFFFA
    cmp #$0708
    sep #$20
    .a8
    bcc @out
    lda #$01
    sta $CA
@out:
    rts

    NEAR $80D914

; $80:D968, one object of the run: the word of the list at 2 x DP $85 through DP $00-$01, X = 0,
; then the jump; the routine's RTS returns to the caller's caller.
    .res $80D968 - *, $FF
    lda $85
    asl a
    tay
    lda $D234,y
    sta $00
    lda $D235,y
    sta $01
    ldx #$00
    jmp ($0000)
    NEAR $80D97C

; $80:DA0E, the far background's scroll: the speed's low nibble as sixteenths, its bit 4 the
; carry into the fraction; the whole part takes the carry out and its wrap flips the page bit.
    .res $80DA0E - *, $FF
    lda $0186
    asl a
    asl a
    asl a
    asl a
    adc $0994
    sta $0994
    lda $93
    adc #$00
    sta $93
    bcc @same
    lda $91
    eor #$01
    sta $91
@same:
    rts
    .assert * = $80DA2A, error, "$DA2A follows"
    NEAR $80DA2A
    NEAR $80DA55
    NEAR $80DA77
    NEAR $80DBFC
    NEAR $80DC70
    NEAR $80DF55

; $80:DFB9, the broadcast-end check: at minute $38 or $1F game mode $15, the check's own return
; bytes dropped, and the mode restart, whose RTS ends the caller's frame.
    .res $80DFB9 - *, $FF
    lda $7FFFFF
    cmp #$38
    beq @over
    cmp #$1F
    beq @over
    rts
@over:
    lda #$15
    sta $76
    pla
    pla
    jmp $8F17
    .assert * = $80DFCF, error, "$DFCF follows"

    .res $80E000 - *, $FF
; ---- the stand-ins ----

    STAND $808F15, rts
    STAND $808F17, rts
    STAND $80AB34, rts
    STAND $80ABCD, rts
    STAND $80BCF3, rts
    STAND $80BF5C, rts
    STAND $80C057, rts
    STAND $80C09F, rts
    STAND $80C0B4, rts
    STAND $80C391, rts
    STAND $80CA98, rts
    STAND $80D914, rts
    STAND $80D97C, rts
    STAND $80DA2A, rts
    STAND $80DA55, rts
    STAND $80DA77, rts
    STAND $80DBFC, rts
    STAND $80DC70, rts
    STAND $80F757, rts
    STAND $80F78E, rts
    STAND $80F931, rts
    STAND $80FBF5, rts
    STAND $80F1D6, rtl
    STAND $80DF55, rtl
    STAND $82862C, rtl


    NEAR $80F1D6
    NEAR $80F757
    NEAR $80F78E
    NEAR $80F931
    NEAR $80FBF5

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK2"
.org $828000
    FAR $82862C
