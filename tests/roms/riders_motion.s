; The shared rider pieces as 65816 code at the game's addresses, for the differential runs of the
; hand-written rider routines: the pitch step ($80:AEDB-$AF3E), the lane change ($80:AFE9 and
; $80:B01E) with the lane test ($80:B04E), the control-bit stores ($80:B0AF, $80:B0C8), the fall
; ($80:BFDB-$C005), the pitch settle ($80:C083-$C09E), the column advance ($80:F757-$F785), the
; cell lookup ($80:F8D3-$F8F6) with the lane pointer ($80:F901), the ramp height below a segment
; start ($80:F96E) and the $0206 store ($80:F9FA). Each `.assert` pins a return site the game's
; callers push. Stubs stand for what the test meets as recorders on the native side: the sound
; queue at $82:862C (its one line) and the computer-rider check at $80:B059 (carry when DP $02 >= 5).
.include "snes.inc"
.p816
.smart
.include "lane_cell_read.inc"

SNES_HEADER "RIDERS MOTION", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

; ---- the race handler's rider loop ($80:A9C1) ----
.res $A9C4 - *, $FF
update_pair:
    ldx #$07
@loop:
    jsr $C057
    .assert * - 1 = $A9C8, error, "rider loop: first return"
    jsr $C74F
    .assert * - 1 = $A9CB, error, "rider loop: second return"
    dex
    bpl @loop
    rts

; ---- pitch step, DP $00 = the direction bits ----
.res $AEDB - *, $FF
    .a8
    .i8
pitch_step:
    lda $45,x
    bne @rts_early
    lda $01EE,x
    lsr a
    tay
    lda $B889,y
    sta $45,x
    lsr $00
    bcc @up
    lda $01E6,x
    cmp $B87D,y
    beq @rts_early
    bcc @inc
    dec $01E6,x
@rts_early:
    rts
@up:
    lda $08F4,x
    and #$02
    sta $08F4,x
    lda $01E6,x
    cmp $B87F,y
    bcs @high
@inc:
    inc $01E6,x
    rts
@high:
    lda $017E,x
    and #$C0
    beq @rts
    lda $01EE,x
    bne @rts
    inc $01E6,x
    lda #$0D
    sta $45,x
    lda $01E6,x
    cmp #$0D
    bcc @rts
    lda #$01
    sta $01CE,x
    lda #$0A
    sta $3D,x
    lda #$24
    cpx #$00
    beq @player
    lda #$29
@player:
    jsl $82862C
    .assert * - 1 = $AF3D, error, "pitch step: sound return"
@rts:
    rts
    .assert * - 1 = $AF3E, error, "pitch step: end"

; ---- lane change toward the lower lane ----
.res $AFE9 - *, $FF
lane_lower:
    ldy $08A4,x
    dey
    cpy #$01
    bcc lane_higher
    jsr $B04E
    .assert * - 1 = $AFF3, error, "lane test return"
    bcs @rts
    lda $0958,x
    inc a
    sta $02
    ldy #$00
    jsr $B059
    .assert * - 1 = $B000, error, "rider check return"
    bcs @rts
    lda $08A4,x
    cmp #$03
    bne @set
    ldy #$02
    jsr $B04E
    .assert * - 1 = $B00E, error, "second lane test return"
    adc #$00
    bne @rts
@set:
    lda #$01
    sta $01AE,x
@rts:
    rts

; ---- lane change toward the higher lane ----
.res $B01E - *, $FF
lane_higher:
    ldy $08A4,x
    iny
    cpy #$05
    bcs lane_lower
    jsr $B04E
    .assert * - 1 = $B028, error, "lane test return (higher)"
    bcs @rts
    lda $0958,x
    dec a
    sta $02
    ldy #$00
    jsr $B059
    .assert * - 1 = $B035, error, "rider check return (higher)"
    bcs @rts
    lda $08A4,x
    cmp #$02
    bne @set
    ldy #$03
    jsr $B04E
    .assert * - 1 = $B043, error, "second lane test return (higher)"
    adc #$00
    bne @rts
@set:
    lda #$FF
    sta $01AE,x
@rts:
    rts

; ---- lane test: carry clear for the layer-2 code $1F ----
.res $B04E - *, $FF
lane_test:
    jsr $F8D6
    .assert * - 1 = $B050, error, "lane test: lookup return"
    cmp #$1F
    beq @free
    sec
    rts
@free:
    clc
    rts
    .assert * = $B059, error, "lane test: end"

rider_check:
    lda $02
    cmp #$05
    rts

; ---- control-bit stores, each followed by the caller's RTS ----
.res $B0AF - *, $FF
flags_and:
    and $017E,x
    sta $017E,x
    rts
.res $B0C8 - *, $FF
flags_or:
    tya
    ora $017E,x
    sta $017E,x
    rts

; ---- the pitch tables ----
.res $B87D - *, $FF
    .byte $06, $02, $0A, $0B, $01, $B0, $20, $40, $7F, $03, $03, $01, $06, $04

.res $BCA9 - *, $FF
recovery_place:
    rts

; ---- fall ----
.res $BFDB - *, $FF
fall:
    cpx #$00
    bne @sound_done
    lda #$3D
    jsl $82862C
    .assert * - 1 = $BFE4, error, "fall: first sound return"
@sound_done:
    lda #$0A
    sta $3D,x
    lda #$FF
    sta $01CE,x
    lda #$24
    cpx #$00
    beq @player
    lda #$29
@player:
    sta $10
    lda $019E,x
    cmp #$01
    bne @rts
    lda $10
    jsl $82862C
    .assert * - 1 = $C004, error, "fall: second sound return"
@rts:
    rts
    .assert * - 1 = $C005, error, "fall: end"

; ---- ground line ----
.res $C046 - *, $FF
ground_line:
    lda $0CD5
    sec
    sbc $01FE,x
    sbc $01F6,x
    sbc $09C7
    sec
    sbc #$08
    rts

; ---- the stubs the rider loop calls ----
.res $C057 - *, $FF
    rts

; ---- settle one step toward DP $00 ----
.res $C083 - *, $FF
pitch_toward:
    sta $00
    lda $45,x
    beq @go
    rts
@go:
    tya
    sta $45,x
    lda $01E6,x
    cmp a:$0000
    beq @rts
    bcs @down
    inc $01E6,x
    rts
@down:
    dec $01E6,x
@rts:
    rts
    .assert * - 1 = $C09E, error, "pitch settle: end"

; ---- the take-off with the speed's high byte (a stub) ----
.res $C0E3 - *, $FF
take_off_speed:
    rts

; ---- flight step ----
.res $C0F9 - *, $FF
arc_step:
    lda $017E,x
    and #$03
    tay
    lda $96
    beq @normal
    lda $08EC
    cmp $08DC
    bcc @normal
    lda $C7
    cmp #$01
    bne @normal
    lda #$26
    bra @store
@normal:
    lda $BA6F,y
@store:
    sta $08FC,x
    lda $01B6,x
    sta $01
    jsr $C173
    .assert * - 1 = $C122, error, "flight step: arc return"
    sta $01B6,x
    lda $0226,x
    bne @rts
    lda #$01
    sta $08AC,x
@rts:
    rts
    .assert * - 1 = $C130, error, "flight step: end"

; ---- one arc step: the fall velocity grows, the height follows it less the lift ----
.res $C173 - *, $FF
arc_advance:
    lda $08E4,x
    adc $08FC,x
    sta $08E4,x
    lda $08EC,x
    adc #$00
    sta $08EC,x
    lda $01
    adc $08EC,x
    bcc @no_carry
    lsr $0904,x
@no_carry:
    sec
    sbc $08DC,x
    bcs @done
    pha
    lda #$01
    sta $0904,x
    pla
@done:
    rts

; ---- recovery after falls, riders X down to 0; the player's copies enter at $C279 ----
.res $C1FC - *, $FF
recover:
    lda $01CE,x
    beq @next
    ldy #$04
    cpx #$00
    bne @store
    lda $0CD7
    bne @store
    lda #$00
    sta $092D
    lda $7F
    bne @no_sound
    lda #$25
    jsl $82862C
    .assert * - 1 = $C21A, error, "recover: sound $25 return"
@no_sound:
    lda $2F
    and #$03
    tay
@store:
    tya
    sta $0948,x
    lda $01C6,x
    bne @tumble
    lda $01EE,x
    ora $0176,x
    bne @set88
    cpx #$00
    bne @rest
    lda $021E
    cmp #$14
    bne @rest
@set88:
    lda #$88
    sta $01BE,x
    bra @tumble
@rest:
    lda #$00
    sta $01BE,x
    sta $0186,x
    sta $01CE,x
    lda #$06
    sta $01E6,x
    lda $0196,x
    clc
    adc #$08
    sta $090C,x
    jsr $BCA9
    .assert * - 1 = $C25E, error, "recover: recovery place return"
    lda #$02
    sta $091C,x
    lda #$01
    sta $01D6,x
    cpx #$00
    bne @next
    lda #$3E
    jsl $82862C
    .assert * - 1 = $C272, error, "recover: sound $3E return"
    bra @next
@next:
    dex
    bpl recover
    rts
@tumble:
    .assert * = $C279, error, "recover: middle entry"
    lda $3D,x
    bne @next
    lda $01E6,x
    clc
    adc $01CE,x
    and #$0F
    sta $01E6,x
    bra @next

; ---- the stub of the second rider-loop call ----
.res $C74F - *, $FF
    rts

; ---- the player's state step and lane check, first and second copy ----
.macro STATE_STEP copy, speed_clear, commit
    .local go, s3a, s4, s5, s6, h, c, j
    lda $01CE
    bne go
    rts
go:
    lda #$00
    sta $092D
    lda $0999
    beq s6
    lda $01EE
    ora $01C6
    bne s4
    lda $0176
    bne s3a
    lda $01E6
    cmp #$06
    bne s3a
    lda #$00
  .if copy = 2
    sta f:$002142
  .endif
    sta $01BE
  .if copy = 2
    sta $7E01C6
  .endif
    sta $01CE
    sta $0999
    rts
s3a:
    lda #$88
    sta $01BE
s4:
    lda $3B
    beq s5
    rts
s5:
    lda #$02
    sta a:$003B
    jmp $C279
s6:
    lda #$00
    sta $01BE
    sta $01C6
    sta $0186
    lda $3A
    bne h
    lda #$20
    sta $3A
h:
    lda $3A
    cmp #$1C
    bcc c
    rts
c:
    cmp #$01
    bne s4
    lda #$01
    sta $0999
    stz $09C4
    lda $0176
    beq j
    rts
j:
    jsr speed_clear
    jmp commit
.endmacro

.macro LANE_CHECK base
    .local ground, fall, commit, eq, s6, rts_air, row
    ldy $0266
    lda $01EE
    beq ground
    lda $0904
    bne rts_air
    lda $0A13,y
    iny
    cmp $0A13,y
    beq rts_air
    jsr $C046
    .assert * - 1 = base + 24, error, "lane check: ground line return"
    clc
    adc #$08
    sec
    sbc $0A13,y
    cmp $01B6
    bcs rts_air
    .assert * = base + $25, error, "fall start"
    lda #$FF
    sta $01CE
    sta $0999
    .assert * = base + $2D, error, "speed clear"
    lda #$00
    sta $01BE
    sta $01C6
    sta $09C4
    sta $09C7
    sta $0186
    sta $08F4
rts_air:
    rts
ground:
    lda $09C7
    beq s6
    cmp $0A13,y
    beq eq
    bcs commit
fall:
    jsr base + $25
    .assert * - 1 = base + 80, error, "lane check: fall return"
commit:
    jsr $C0E3
    .assert * - 1 = base + 83, error, "lane check: take-off return"
    lda $08D4
    sta $08E4
    lda $08DC
    sta $08EC
    rts
eq:
    iny
    cmp $0A13,y
    bcc fall
s6:
    ldx #$00
    lda $09D3,y
    cmp #$FC
    bne row
    ldx #$01
row:
    stx $0958
    rts
.endmacro

.res $DBFC - *, $FF
state_step_1:
    STATE_STEP 1, $DC9D, $DCC1
    .assert * - 1 = $DC6F, error, "state step 1: end"
lane_check_1:
    LANE_CHECK $DC70
    .assert * - 1 = $DCE5, error, "lane check 1: end"

.res $EEBB - *, $FF
state_step_2:
    STATE_STEP 2, $EF64, $EF88
    .assert * - 1 = $EF36, error, "state step 2: end"
lane_check_2:
    LANE_CHECK $EF37
    .assert * - 1 = $EFAC, error, "lane check 2: end"

; ---- a lane-cell offset as its callers make it (the JSR's return bytes $F005) ----
.res $F000 - *, $FF
lane_cell_offset:
    ldy $08A4,x
    jsr $F8D6
    .assert * - 1 = $F005, error, "lane-cell offset return"
    rep #$30
    .a16
    .i16
    clc
    tya
    adc #$0180
    tay
    sep #$20
    .a8
    rts
    .i8

; ---- the course grid's row bases ----
.res $F6C0 - *, $FF
    .byte $D3, $13, $53, $93, $D3, $13, $09, $0A, $0A, $0A, $0A, $0B

; ---- column advance, riders X down to 0 ----
.res $F757 - *, $FF
advance:
    lda $0186,x
    beq @next
    lda $018E,x
    sec
    sbc $0186,x
    beq @wrap
    bmi @wrap
    sta $018E,x
    bra @next
@wrap:
    clc
    adc #$08
    sta $018E,x
    inc $0266,x
    lda $0266,x
    and #$3F
    sta $0266,x
@next:
    lda #$00
    sta $0246,x
    dex
    bpl advance
    rts
    .assert * - 1 = $F785, error, "column advance: end"

; ---- cell lookup ----
.res $F8D3 - *, $FF
lookup_own_row:
    ldy $08A4,x
lookup_row:
    lda $0266,x
    sta $08
    LANE_CELL_READ

.res $F901 - *, $FF
lane_pointer:
    LANE_POINTER

; ---- ramp height below the segment start ----
.res $F96E - *, $FF
lane_offset:
    sta $00
    lda $026E,x
    sec
    sbc $00
    sta $01FE,x
    rts
    .assert * - 1 = $F979, error, "ramp height: end"

.res $F9FA - *, $FF
store_0206:
    sta $0206,x
    rts
    .assert * - 1 = $F9FD, error, "store: end"

; ---- the track slot of the camera's position ----
.res $FAF1 - *, $FF
track_slot:
    rep #$30
    .a16
    .i16
    lda $AE
    sec
    sbc a:$0054
    bpl @positive
    clc
    adc $B0
@positive:
    tax
    lda $7F6000,x
    cmp $7F5FFE,x
    beq @same
    dec a
@same:
    tax
    lda $08A4
    and #$00FF
    tay
    sep #$20
    .a8
    .assert * - 1 = $FB13, error, "track slot: end"
    rts
    .i8

SNES_VECTORS reset, reset, reset, reset, reset

.segment "BANK2"
.org $8000
.res $862C - *, $FF
queue_sound:
    php
    phx
    sta $71
    ldx $65
    sta $1400,x
    inx
    txa
    and #$3F
    sta $65
    lda $71
    plx
    plp
    rtl
