; The demonstration race as 65816 code at the game's addresses, for the differential runs of its
; hand-written form: the per-frame handler at $80:F2D2 (the game's bytes, shared with the
; game-shaped images through demo_race_f2d2.inc) and the controller picture at $80:F3DD, rebuilt
; from its steps. Each `.assert` pins an entry or a return site the game's code pushes.
;
; Every routine they call stands in as a logging stand-in (standin.inc, log at $7F:8000); the
; input playback's at $80:F330 returns the carry from bit 0 of $7F:8006. The controller picture's
; tables at $80:F4AF, $80:F4BF and $80:F4C4 are put in by the test.
.include "snes.inc"
.p816
.smart

STANDIN_LOG_AT = $7F8000
.include "standin.inc"

SNES_HEADER "DEMO RACE GAME", $30, $07, $00

.segment "CODE"
.org $808000
reset:
    bra reset
    .a8
    .i8

; ---- the stand-ins of bank $80 ----
standin_AB34:
    STANDIN $AB34, rts
standin_ABC7:
    STANDIN $ABC7, rts
standin_AF3F:
    STANDIN $AF3F, rts
standin_BB3A:
    STANDIN $BB3A, rts
standin_BCBD:
    STANDIN $BCBD, rts
standin_C057:
    STANDIN $C057, rts
standin_C19B:
    STANDIN $C19B, rts
standin_C1F3:
    STANDIN $C1F3, rts
standin_C290:
    STANDIN $C290, rts
standin_C74F:
    STANDIN $C74F, rts
standin_C776:
    STANDIN $C776, rts
standin_CA93:
    STANDIN $CA93, rts
standin_CE5D:
    STANDIN $CE5D, rts
standin_F32D:
    STANDIN $F32D, rts
standin_F330:
    STANDIN $F330, rts, carry
standin_F4C8:
    STANDIN $F4C8, rts
standin_F755:
    STANDIN $F755, rts
standin_F786:
    STANDIN $F786, rts
standin_F92F:
    STANDIN $F92F, rts
standin_FBF5:
    STANDIN $FBF5, rts
standin_FC5F:
    STANDIN $FC5F, rts
standin_FD7E:
    STANDIN $FD7E, rts

.macro AT addr, standin
    .res $800000 + addr - *, $FF
    jmp .loword(standin)
.endmacro

    AT $AB34, standin_AB34
    AT $ABC7, standin_ABC7
    AT $AF3F, standin_AF3F
    AT $BB3A, standin_BB3A
    AT $BCBD, standin_BCBD
    AT $C057, standin_C057
    AT $C19B, standin_C19B
    AT $C1F3, standin_C1F3
    AT $C290, standin_C290
    AT $C74F, standin_C74F
    AT $C776, standin_C776
    AT $CA93, standin_CA93
    AT $CE5D, standin_CE5D

; ---- game mode $0C's handler ----
    .res $80F2D2 - *, $FF
.include "demo_race_f2d2.inc"
    AT $F32D, standin_F32D
    AT $F330, standin_F330

; ---- the controller picture: direction picture in OAM entries 32-35, button picture in 28-31,
; all large, then the blinking caption ----
    .res $80F3DD - *, $FF
    .assert * = $80F3DD, error, "controller picture: entry"
controller_picture:
    lda $098E
    and #$0F
    tax
    lda $F4AF,x
    tax
    lda $F4BF,x
    sta $00
    sta $1682
    clc
    adc #$02
    sta $1686
    clc
    adc #$1E
    sta $168A
    clc
    adc #$02
    sta $168E
    lda #$80
    sta $1680
    sta $1688
    lda #$90
    sta $1684
    sta $168C
    lda #$18
    sta $1681
    sta $1685
    lda #$28
    sta $1689
    sta $168D
    lda #$26
    sta $1683
    sta $1687
    sta $168B
    sta $168F
    lda $098E
    lsr
    lsr
    lsr
    lsr
    lsr
    lsr
    and #$03
    tax
    lda $F4C4,x
    sta $1672
    clc
    adc #$02
    sta $1676
    clc
    adc #$02
    sta $167A
    clc
    adc #$02
    sta $167E
    lda #$B0
    sta $1670
    sta $1678
    lda #$C8
    sta $1674
    sta $167C
    lda #$18
    sta $1671
    sta $1675
    lda #$28
    sta $1679
    sta $167D
    lda #$28
    sta $1673
    sta $1677
    sta $167B
    sta $167F
    lda #$02
    sta $1840
    sta $1841
    sta $1842
    sta $1843
    sta $183C
    sta $183D
    sta $183E
    sta $183F
    .res $80F4AB - *, $EA
    jsr $F4C8
    .assert * - 1 = $80F4AD, error, "controller picture: caption return"
    rts
    .assert * = $80F4AF, error, "controller picture: the tables follow"

    AT $F4C8, standin_F4C8
    AT $F755, standin_F755
    AT $F786, standin_F786
    AT $F92F, standin_F92F
    AT $FBF5, standin_FBF5
    AT $FC5F, standin_FC5F
    AT $FD7E, standin_FD7E

; ---- the stand-ins of bank $81, reached by JSL ----
.segment "BANK1"
.org $818000
standin_8A4D:
    STANDIN $8A4D, rtl
standin_9538:
    STANDIN $9538, rtl
    .res $818A4D - *, $FF
    jmp .loword(standin_8A4D)
    .res $819538 - *, $FF
    jmp .loword(standin_9538)
