; Game mode 3's handler at $80:A9C1 (race_handler_a9c1.inc, the bytes the game-shaped images hold)
; with its alternate-frame work at $80:AB46 rebuilt from its steps, for the differential runs of
; the hand-written handler. Every callee is a logging stand-in (standin.inc, the log at $7F:8000)
; reached by a jump from its own address, so that the log shows each call in order with its S
; and return bytes, direct page and registers, and the callee changes nothing.
;
; $80:AB46: bit 0 of the frame counter (DP $63) clear: JSR $C997; bits 1-0 = 01: JSR $C38B and
; JSR $C391; bits 1-0 = 11: nothing. Its return sites $AB4D, $AB54 and $AB57 are pinned.
.include "snes.inc"
.p816
.smart

SNES_HEADER "RACE FRAME GAME", $30, $07, $00

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

; A stand-in at `label`, logging the callee's address and returning as its caller's call needs.
.macro STAND addr, ret
.ident(.sprintf("stand_%06X", addr)):
    STANDIN addr, ret
    .a8
    .i8
.endmacro
; The callee's own address: a jump to its stand-in.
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

; ---- the stand-ins ----
    .res $808100 - *, $FF

    STAND $80AA94, rts
    STAND $80AB34, rts
    STAND $80AB59, rts
    STAND $80ABC7, rts
    STAND $80AF3F, rts
    STAND $80B2DE, rts
    STAND $80BB3A, rts
    STAND $80BCBD, rts
    STAND $80BD4F, rts
    STAND $80BF03, rts
    STAND $80C057, rts
    STAND $80C19B, rts
    STAND $80C1F3, rts
    STAND $80C290, rts
    STAND $80C38B, rts
    STAND $80C391, rts
    STAND $80C3E1, rts
    STAND $80C57E, rts
    STAND $80C74F, rts
    STAND $80C776, rts
    STAND $80C997, rts
    STAND $80CA93, rts
    STAND $80CD34, rts
    STAND $80CE5D, rts
    STAND $80CF32, rts
    STAND $80CF8B, rts
    STAND $80F755, rts
    STAND $80F786, rts
    STAND $80F92F, rts
    STAND $80FBF5, rts
    STAND $80FC5F, rts
    STAND $80FD7E, rts
    STAND $80FE3A, rts
    STAND $80A66F, rtl
    STAND $80A76C, rtl
    STAND $80C692, rtl
    STAND $80D12B, rtl
    STAND $818A4D, rtl
    STAND $8194B6, rtl
    STAND $819538, rtl
    STAND $81A1C8, rtl
    STAND $81C724, rtl
    STAND $81CA37, rtl
    STAND $828CF0, rtl
    STAND $828DC7, rtl
    STAND $829028, rtl

; ---- the callees' addresses and the handler ----
    NEAR $80A66F
    NEAR $80A76C
    .res $80A9C1 - *, $FF
.include "race_handler_a9c1.inc"
    NEAR $80AA94
    NEAR $80AB34
    .res $80AB46 - *, $FF
frame_parity:
    lda $63
    lsr a
    bcs @odd
    .assert * = $80AB4B, error, "block $AB4B"
    jsr $C997
    .assert * - 1 = $80AB4D, error, "return $AB4D"
@out:
    rts
@odd:
    lsr a
    bcs @out
    .assert * = $80AB52, error, "block $AB52"
    jsr $C38B
    .assert * - 1 = $80AB54, error, "return $AB54"
    jsr $C391
    .assert * - 1 = $80AB57, error, "return $AB57"
    rts
    .assert * = $80AB59, error, "$AB59 follows"

    NEAR $80AB59
    NEAR $80ABC7
    NEAR $80AF3F
    NEAR $80B2DE
    NEAR $80BB3A
    NEAR $80BCBD
    NEAR $80BD4F
    NEAR $80BF03
    NEAR $80C057
    NEAR $80C19B
    NEAR $80C1F3
    NEAR $80C290
    NEAR $80C38B
    NEAR $80C391
    NEAR $80C3E1
    NEAR $80C57E
    NEAR $80C692
    NEAR $80C74F
    NEAR $80C776
    NEAR $80C997
    NEAR $80CA93
    NEAR $80CD34
    NEAR $80CE5D
    NEAR $80CF32
    NEAR $80CF8B
    NEAR $80D12B
    NEAR $80F755
    NEAR $80F786
    NEAR $80F92F
    NEAR $80FBF5
    NEAR $80FC5F
    NEAR $80FD7E
    NEAR $80FE3A

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $818000
    FAR $818A4D
    FAR $8194B6
    FAR $819538
    FAR $81A1C8
    FAR $81C724
    FAR $81CA37

.segment "BANK2"
.org $828000
    FAR $828CF0
    FAR $828DC7
    FAR $829028
