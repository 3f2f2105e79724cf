; The warm-up run's set-up ($81:C1AE, the game-shaped images' own source) and frame routine
; ($81:C29A-$C2C0 with its state table at $C2C1), and the scene actors' search by type ($81:9829)
; and horizontal position step ($81:9FF7) as 65816 code at the game's addresses, for the
; differential runs of the hand-written routines. Every routine they call is a bare return here
; (RTS or RTL as the caller's call needs); the `.assert`s pin the calls' return bytes. The flow
; byte $81:800E and the Stadium word $81:800C are the test's.
.include "snes.inc"
.p816
.smart

SNES_HEADER "WARMUP SCENE", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

; ---- bank $80: the queue builder's long entry and the mode's end, bare RTLs ----
.res $8F10 - *, $FF
    rtl
.res $B387 - *, $FF
    rtl

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $818000
.res $81800C - *, $FF
    .word $0000         ; the Stadium word (the test's)
    .byte $00           ; the flow byte (the test's)

; ---- find by type: A = type; Y = the highest slot offset of that type, or $FE ----
.res $819829 - *, $FF
    .a8
    .i8
find_type:
    ldy #$0E
@look:
    cmp $02FF,y
    beq @found
    dey
    dey
    bpl @look
@found:
    rtl
    .assert * = $819835, error, "find by type: the type-0 dispatcher follows"

; ---- horizontal position step of slot X: speed $029F, fraction $02BF, position $027F ----
.res $819FF7 - *, $FF
axis_step:
    lda $029F,x
    asl a
    asl a
    asl a
    asl a
    clc
    adc $02BF,x
    sta $02BF,x
    php
    lda $029F,x
    lsr a
    lsr a
    lsr a
    lsr a
    ldy #$00
    cmp #$08
    bcc @whole
    ora #$F0
    dey
@whole:
    plp
    adc $027F,x
    sta $027F,x
    tya
    adc $0280,x
    sta $0280,x
    rtl
    .assert * = $81A025, error, "position step: the vertical twin follows"

; ---- its vertical twin: speed $02AF, fraction $02CF, position $028F ----
vertical_step:
    lda $02AF,x
    asl a
    asl a
    asl a
    asl a
    clc
    adc $02CF,x
    sta $02CF,x
    php
    lda $02AF,x
    lsr a
    lsr a
    lsr a
    lsr a
    ldy #$00
    cmp #$08
    bcc @whole
    ora #$F0
    dey
@whole:
    plp
    adc $028F,x
    sta $028F,x
    tya
    adc $0290,x
    sta $0290,x
    rtl
    .assert * = $81A053, error, "vertical step: the speed vector's caller follows"

; ---- the course loader, a bare RTL ----
.res $81A0F4 - *, $FF
    rtl

; ---- set-up of game mode $18 ----
.res $81C1AE - *, $FF
.include "warmup_setup_c1ae.inc"

; ---- frame routine of game mode $18 ----
.res $81C29A - *, $FF
    .a8
    .i8
warmup_frame:
    lda f:$81800E
    beq @run
    lda $21
    bit #$10
    beq @run
    jsr $C3B1
    .assert * - 1 = $81C2A8, error, "frame: the race's return"
    rtl
@run:
    phb
    phk
    plb
    rep #$20
    .a16
    inc a:$0088
    sep #$20
    .a8
    lda a:$197F
    asl a
    tax
    jsr ($C2C1,x)
    .assert * - 1 = $81C2BB, error, "frame: the state's return"
    jsr $C6B4
    .assert * - 1 = $81C2BE, error, "frame: the message's return"
    plb
    rtl
    .assert * = $81C2C1, error, "frame: the state table"
    .word $C2D9, $C331, $C393, $C3A5

; The four states, the race's start and the message: bare RTSs.
.res $81C2D9 - *, $FF
    rts
.res $81C331 - *, $FF
    rts
.res $81C393 - *, $FF
    rts
.res $81C3A5 - *, $FF
    rts
.res $81C3B1 - *, $FF
    rts
.res $81C6B4 - *, $FF
    rts

.segment "BANK2"
.org $828000
; ---- the rider palettes, a bare RTL ----
.res $82899B - *, $FF
    rtl
