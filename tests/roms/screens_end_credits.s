; The end screen's set-up ($80:97B9-$9878) and the credits handler ($80:9E9F-$9F75), the game's
; code at the game's addresses (the same include files as the game-shaped image), for the
; differential runs of the hand-written routines. Their callees are bare returns: the time and
; number drawers $82:8259 and $82:83A1 and the record check $82:8F6F (RTL), the receiver poll
; $80:9FE1, the profile and backdrop steps $80:9F76 and $80:9FB6, the tile-block queue $80:B435 and
; the credits exit at $80:9F17 (RTS). Every table the two read ($80:C470) is put in by the tests.
.include "snes.inc"
.p816
.smart

SNES_HEADER "SCREENS END CREDITS", $30, $0A, $00

.segment "CODE"
.org $808000
reset:
    bra reset

.include "end_screen_setup_97b9.inc"
.include "credits_handler_9e9f.inc"
    .assert * = $809F76, error, "$9F76"
    rts
    .res $809FB6 - *, $FF
    rts
    .res $809FE1 - *, $FF
    rts
standin_9F17:
    rts
    .res $80B435 - *, $FF
    rts

.segment "STUBS"
.org $80FFA0
stub_rti:
    rti

SNES_VECTORS reset, stub_rti, stub_rti, stub_rti, stub_rti

.segment "BANK82"
.org $828000
    .res $828259 - *, $FF
    rtl
    .res $8283A1 - *, $FF
    rtl
    .res $828F6F - *, $FF
    rtl
