; The distance run's per-object call as 65816 code at the game's address, for the differential
; runs of its hand-written form: $80:EBBC takes the routine of the run's list at $80:DFCF for the
; object index and jumps to it with X = 0, so that the routine's RTS returns to the caller.
;
; Every routine of the list stands in as a logging stand-in (standin.inc, log at $7F:8000),
; reached through a jump at its own address; the list itself is the game's.
.include "snes.inc"
.p816
.smart

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

SNES_HEADER "DISTANCE RUN GAME", $30, $07, $00

.segment "CODE"
.org $808000
reset:
    bra reset
    .a8
    .i8


standin_ABCD:
    STANDIN $ABCD, rts
standin_BCF3:
    STANDIN $BCF3, rts
standin_BF5C:
    STANDIN $BF5C, rts
standin_C057:
    STANDIN $C057, rts
standin_C09F:
    STANDIN $C09F, rts
standin_C0B4:
    STANDIN $C0B4, rts
standin_C391:
    STANDIN $C391, rts
standin_CA98:
    STANDIN $CA98, rts
standin_EBD0:
    STANDIN $EBD0, rts
standin_ECD8:
    STANDIN $ECD8, rts
standin_ECF4:
    STANDIN $ECF4, rts
standin_ED1D:
    STANDIN $ED1D, rts
standin_EEBB:
    STANDIN $EEBB, rts
standin_EF37:
    STANDIN $EF37, rts
standin_F02D:
    STANDIN $F02D, rts
standin_F097:
    STANDIN $F097, rts
standin_F757:
    STANDIN $F757, rts
standin_F78E:
    STANDIN $F78E, rts
standin_F931:
    STANDIN $F931, rts
standin_FBF5:
    STANDIN $FBF5, rts

.macro AT addr, standin
    .res $800000 + addr - *, $FF
    jmp .loword(standin)
.endmacro

    AT $ABCD, standin_ABCD
    AT $BCF3, standin_BCF3
    AT $BF5C, standin_BF5C
    AT $C057, standin_C057
    AT $C09F, standin_C09F
    AT $C0B4, standin_C0B4
    AT $C391, standin_C391
    AT $CA98, standin_CA98

; ---- the run's per-object list ----
    .res $80DFCF - *, $FF
    .assert * = $80DFCF, error, "per-object list"
    .word $EBD0, $C057, $F78E, $FBF5, $EEBB, $ABCD, $C391, $F931, $CA98, $BCF3
    .word $ECF4, $ECD8, $EF37, $BF5C, $C0B4, $C09F, $ED1D, $F757, $F02D, $F097

; ---- the per-object call: the list's word for the object index at DP $00-$01, X = 0, then
; JMP ($0000) ----
    .res $80EBBC - *, $FF
    .assert * = $80EBBC, error, "per-object call: entry"
    .a8
    .i8
object_call:
    lda $85
    asl a
    tay
    lda $DFCF,y
    sta $00
    iny
    lda $DFCF,y
    sta $01
    ldx #$00
    jmp ($0000)
    .assert * = $80EBD0, error, "per-object call: the next routine follows"

    jmp .loword(standin_EBD0)
    AT $ECD8, standin_ECD8
    AT $ECF4, standin_ECF4
    AT $ED1D, standin_ED1D
    AT $EEBB, standin_EEBB
    AT $EF37, standin_EF37
    AT $F02D, standin_F02D
    AT $F097, standin_F097
    AT $F757, standin_F757
    AT $F78E, standin_F78E
    AT $F931, standin_F931
    AT $FBF5, standin_FBF5

SNES_VECTORS reset, reset, reset, reset, reset
