; Small routines of bank $81 as 65816 code at the game's addresses, for the differential runs of
; their hand-written forms: the wheel's angle-to-offsets ($81:A29C) and slot placement ($81:A24B),
; the backdrop presets ($81:A747), the empty routine ($81:AC0B), the bonus sprite ($81:C6F9,
; $81:C724, $81:C743) and the two rider checks ($81:C75E, $81:C7C3). Each `.assert` pins an
; entry or a return site the game's code pushes. With them the course pieces: the lane look-up
; ($80:F8DB), the lane ring pointer ($80:F8F7, $80:F901), the ring step ($80:FE56, $80:FE5A), the
; column blank with the word fill ($81:8C2A) and the column record copy ($81:8C3C). The sine, cosine and sign tables at
; $81:A327-$A626 and the backdrop presets are put in by the test.
;
; The sound request at $82:862C is a stand-in that logs its call into $7F:F000: A, the three
; stacked return bytes, and a call count at $7F:F004; it leaves N and Z from A.
.include "snes.inc"
.p816
.smart
.include "lane_cell_read.inc"

SNES_HEADER "RACE COURSE GAME", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset
    .a8
    .i8

; ---- lane look-up: Y = lane, DP $08 = ring column ----
.res $F8DB - *, $FF
lane_lookup:
    LANE_CELL_READ

; ---- lane ring pointer for callers of other banks ----
.res $F8F7 - *, $FF
lane_pointer_long:
    phb
    lda #$80
    pha
    plb
    jsr $F901
    .assert * - 1 = $F8FE, error, "lane pointer long: return"
    plb
    rtl

; ---- lane Y's surface ring address into DP $03-$04 ----
lane_pointer:
    LANE_POINTER

; ---- the ring step, long and short ----
.res $FE56 - *, $FF
ring_step_long:
    jsr $FE5A
    .assert * - 1 = $FE58, error, "ring step long: return"
    rtl
    .assert * = $FE5A, error, "ring step: entry"
ring_step:
    inc a
    cmp #$40
    bne @keep
    lda #$00
@keep:
    rts

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK1"
.org $8000
    .a8
    .i8

; ---- the top ten rows of the column buffer blank ----
.res $8C2A - *, $FF
column_blank:
    rep #$20
    .a16
    ldx #$14
    lda #$08FC
    ; the column buffer's word fill: X = n down to 2
word_fill:
    sta $7F000C,x
    dex
    dex
    bne word_fill
    sep #$20
    .a8
    rtl

; ---- one column record: X = first row offset, Y = record offset at DP $05-$06 ----
    .assert * = $8C3C, error, "column record: entry"
column_record:
    rep #$20
    .a16
@row:
    cpx #$1E
    beq @done
    iny
    iny
    lda ($05),y
    pha
    and #$07FF
    ora #$0800
    sta $7F000C,x
    pla
    xba
    lsr a
    lsr a
    lsr a
    and #$001F
    sta $7F200C,x
    inx
    inx
    bra @row
@done:
    sep #$20
    .a8
    rtl

; ---- the effect objects' loop: each slot's state handler by JSR through $81:954C ----
.res $9538 - *, $FF
effect_loop:
    phx
    ldx #$06
@slot:
    lda $0116,x
    asl a
    txy
    phx
    tax
    jsr ($954C,x)
    .assert * - 1 = $9544, error, "effect loop: handler return"
    plx
    dex
    dex
    bpl @slot
    plx
    rtl
    .assert * = $954C, error, "effect loop: state table"
    .word $9554, $9555, $9592, $95F4
    rts                         ; $81:9554, state 0
; Stand-ins of the state handlers: handler n (1-3) into $7F:F020 + Y, the return bytes into
; $7F:F030 + Y; A = the high return byte, X = Y.
    .assert * = $9555, error, "state 1"
    lda #$01
    jmp effect_standin
.res $9592 - *, $FF
    lda #$02
    jmp effect_standin
.res $95F4 - *, $FF
    lda #$03
    jmp effect_standin
.res $95FC - *, $FF
    .word $9604, $9677, $96C2, $96F7
effect_standin:
    tyx
    sta $7FF020,x
    lda 1,s
    sta $7FF030,x
    lda 2,s
    sta $7FF031,x
    rts

; ---- one velocity step: Y axis ($81:973F), X axis ($81:9744) of the slot at X ----
.res $973F - *, $FF
velocity_y:
    txa
    clc
    adc #$08
    tax
    .assert * = $9744, error, "velocity step: entry"
velocity_x:
    lda $013E,x
    asl a
    asl a
    asl a
    asl a
    sta $01
    lda $013E,x
    lsr a
    lsr a
    lsr a
    lsr a
    cmp #$08
    bcc @whole
    ora #$F0
@whole:
    sta $00
    stz $02
    lda $00
    bpl @plus
    lda #$FF
    sta $02
@plus:
    lda $014E,x
    clc
    adc $01
    sta $014E,x
    php
    lda $0106,x
    adc $00
    sta $0106,x
    lda $0107,x
    adc $02
    sta $0107,x
    plp
    lda $00
    adc #$00
    rtl
    .assert * <= $9788, error, "velocity step: too long"

; ---- the course expansion, laid over the course image's $81:A130 by the test: the course load's
; head ($81:A0F4) and its item placement ($81:A18B) are that image's. In: X = 2 x the course's
; table index, 16-bit registers; out: as the placement expects them (the caller's DB stacked,
; DB $7F, 8-bit A, 16-bit index registers).
.res $A130 - *, $FF
    .a16
    .i16
    jmp course_expand
    .a8
    .i8

; ---- wheel slot X on the ellipse; slot 0 may stop the wheel ----
.res $A24B - *, $FF
wheel_slot:
    phx
    lda #$40
    sta $08
    lda $1554,x
    tax
    jsl $81A29C
    .assert * - 1 = $A257, error, "wheel slot: offsets return"
    plx
    lda $04
    clc
    adc #$68
    sta $155A,x
    lda $00
    clc
    adc #$50
    sta $155F,x
    cpx #$00
    bne @done
    lda $1554
    beq @resting
    cmp #52
    beq @resting
    cmp #102
    beq @resting
    cmp #154
    beq @resting
    cmp #204
    bne @done
@resting:
    lda $1559
    beq @done
    lda $20
    and #$03
    cmp $198C
    beq @done
    .res $A292 - *, $EA
    lda #$41
    jsl $82862C
    .assert * - 1 = $A297, error, "wheel slot: sound return"
    stz $1559
@done:
    rtl

; ---- angle X, radius DP $08: DP $00 vertical, DP $04 horizontal ----
.res $A29C - *, $FF
angle_offsets:
    phx
    lda $08
    sta $4202
    lda f:$81A427,x
    sta $4203
    nop
    nop
    nop
    nop
    lda $4216
    asl a
    lda $4217
    adc #$00
    lsr a
    lsr a
    sta $00
    stz $01
    lda f:$81A527,x
    sta $02
    bne @down
    rep #$20
    .a16
    lda $00
    eor #$FFFF
    inc a
    sta $00
    sep #$20
    .a8
@down:
    lda f:$81A327,x
    sta $4203
    nop
    nop
    nop
    nop
    lda $4216
    asl a
    lda $4217
    adc #$00
    sta $04
    stz $05
    lda f:$81A627,x
    sta $06
    beq @right
    rep #$20
    .a16
    lda $04
    eor #$FFFF
    inc a
    sta $04
    sep #$20
    .a8
@right:
    plx
    rtl

; ---- backdrop preset A (0-3), or $FF for off ----
.res $A747 - *, $FF
backdrop:
    phb
    pha
    lda #$81
    pha
    plb
    stz $420C
    stz $190F
    stz $190A
    stz $190B
    stz $1907
    stz $1908
    stz $1909
    stz $190C
    lda #$20
    sta $190D
    pla
    cmp #$FF
    bne @on
    brl @out
@on:
    rep #$30
    .a16
    .i16
    and #$00FF
    asl a
    pha
    tay
    lda $A737,y
    pha
    lda $A727,y
    tax
    ldy #$0000
@tables:
    tya
    cmp 1,s
    bcs @tables_done
    sep #$20
    .a8
    lda $A812,x
    sta $0692,y
    lda $A905,x
    sta $0712,y
    lda $A9F8,x
    sta $0792,y
    rep #$20
    .a16
    inx
    iny
    bra @tables
@tables_done:
    pla
    lda 1,s
    tay
    lda $A73F,y
    pha
    lda $A72F,y
    tax
    ldy #$0000
@data:
    tya
    cmp 1,s
    bcs @data_done
    sep #$20
    .a8
    lda $AAEB,x
    sta $0452,y
    lda $AB4B,x
    sta $0512,y
    lda $ABAB,x
    sta $05D2,y
    rep #$20
    .a16
    inx
    iny
    bra @data
@data_done:
    pla
    pla
    sep #$30
    .a8
    .i8
    ; (the rest lies past the preset tables in this cartridge)
    jmp backdrop_channels
@out:
    plb
    rtl
    .assert * <= $A812, error, "backdrop: runs into its tables"

; ---- the empty routine ----
.res $AC0B - *, $FF
    rtl

backdrop_channels:
    lda #$40
    sta $4320
    sta $4330
    sta $4340
    lda #$32
    sta $4321
    sta $4331
    sta $4341
    lda #$92
    sta $4322
    lda #$06
    sta $4323
    lda #$12
    sta $4332
    lda #$07
    sta $4333
    lda #$92
    sta $4342
    lda #$07
    sta $4343
    stz $4324
    stz $4334
    stz $4344
    stz $4327
    stz $4337
    stz $4347
    lda #$01
    sta $0812
    lda #$1C
    sta $190F
    stz $1C00
    stz $1C01
    inc $1915
    plb
    rtl

; The expansion's body: a byte with bit 7 clear is one cell (a 9 is written six times, the
; position advancing by one), a byte with bit 7 set and a count c fill c cells (256 for c = 0:
; the counter is c - 1 in 8 bits, run down in 16 until negative) and cost two source bytes.
.res $B000 - *, $FF
course_expand:
    .a16
    .i16
    phb
    lda f:$818C76,x
    sta $00
    lda f:$818C62,x
    tax
    sep #$20
    .a8
    lda #$7F
    pha
    plb
    ldy #$4000
@loop:
    rep #$20
    .a16
    lda $00
    beq @end
    sep #$20
    .a8
    lda f:$818C8A,x
    inx
    cmp #$00
    bmi @run
    sta $0000,y
    cmp #$09
    bne @one
    sta $0001,y
    sta $0002,y
    sta $0003,y
    sta $0004,y
    sta $0005,y
@one:
    iny
    rep #$20
    .a16
    dec $00
    bra @loop
    .a8
@run:
    sta $02
    lda f:$818C8A,x
    inx
    dec a
    rep #$20
    .a16
    and #$00FF
@fill:
    pha
    sep #$20
    .a8
    lda $02
    sta $0000,y
    iny
    rep #$20
    .a16
    pla
    dec a
    bpl @fill
    dec $00
    dec $00
    bra @loop
@end:
    sep #$20
    .a8
    jmp $A18B
    .i8

; ---- bonus sprite start at pop-up totals 100 and 200 ----
.res $C6F9 - *, $FF
bonus_start:
    lda $1542
    cmp #100
    beq @go
    cmp #200
    bne bonus_start_out
@go:
    sta $199D
    lda #$01
    sta $09AD
    sta $199A
    lda #$40
    sta $199B
    lda $01B6
    sec
    sbc #$10
    sta $199C
    lda #$2B
    jsl $82862C
    .assert * - 1 = $C722, error, "bonus start: sound return"
bonus_start_out:
    rtl

; ---- bonus sprite step ----
    .assert * = $C724, error, "bonus step: entry"
bonus_step:
    lda $199A
    beq bonus_step_out
    lda $199B
    bne @run
    stz $199A
    rtl
@run:
    lda $199B
    cmp #$20
    bcc @hold
    dec $199C
@hold:
    dec $199B
    jsr bonus_draw
    .assert * - 1 = $C741, error, "bonus step: draw return"
bonus_step_out:
    rtl

; ---- bonus sprite into sprite entry 4 ----
    .assert * = $C743, error, "bonus draw: entry"
bonus_draw:
    lda #$38
    sta $1610
    lda $199C
    sta $1611
    lda #$8E
    sta $1612
    lda #$2D
    sta $1613
    lda #$02
    sta $1824
    rts

; ---- lane change of computer rider X ----
    .assert * = $C75E, error, "lane check: entry"
lane_check:
    lda $01AE,x
    bne @out
    txa
    asl a
    asl a
    tay
    lda $08A4,x
    beq @lane0
    cmp #$02
    beq @lane2
    cmp #$03
    beq @lane3
    cmp #$05
    beq @lane5
@out:
    rtl
@lane0:
    lda $0887,y
    cmp #$65
    beq @down
    lda $0216,x
    cmp #$6A
    bne @out
@down:
    lda #$FF
    sta $01AE,x
    rtl
@lane2:
    lda $0887,y
    cmp #$67
    beq @down
    lda $0216,x
    cmp #$68
    bne @out
    bra @down
@lane3:
    lda $0887,y
    cmp #$35
    beq @up
    lda $0216,x
    cmp #$6A
    bne @out
@up:
    lda #$01
    sta $01AE,x
    rtl
@lane5:
    lda $0887,y
    cmp #$37
    beq @up
    lda $0216,x
    cmp #$68
    bne @out
    bra @up

; ---- ramp cells clear rider X's lane shift ----
.res $C7C3 - *, $FF
shift_check:
    lda $021E,x
    cmp #$1F
    bne @out
    lda $0216,x
    cmp #$3B
    bcc @out
    cmp #$3E
    bcs @out
    stz $020E,x
    stz $08BC,x
@out:
    rtl

.segment "BANK2"
.org $8000
.res $862C - *, $FF
sound_request:
    sta f:$7FF000
    lda 1,s
    sta f:$7FF001
    lda 2,s
    sta f:$7FF002
    lda 3,s
    sta f:$7FF003
    lda f:$7FF004
    inc a
    sta f:$7FF004
    lda f:$7FF000
    rtl
