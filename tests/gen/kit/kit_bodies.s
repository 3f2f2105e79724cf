; Translated-body kit cartridge: small routines, each also written as a translated body on the
; kit (tests/gen/kit/kit_bodies.cpp). The test enters every routine by a JSR or JSL from a
; caller it places in work RAM and compares the kit against the interpreter on these bytes.
;
; From reset, the main program calls most of the routines 200 times over (a few frames' work)
; and then writes
; RESULT_PASS to $7E:0000, so that the whole cartridge also runs through the frame driver.
;
; The routines sit at fixed addresses, and every block address a body names is asserted here,
; so that a body and its routine cannot drift apart.
.include "snes.inc"
.p816

SNES_HEADER "KIT BODIES", $20, $07, $00

; Pads the code up to a fixed address.
.macro AT addr
    .assert * <= addr, error, "routine overlaps the next one"
    .res addr - *, $EA
.endmacro

.segment "CODE"
.org $8000
reset:
    jmp main
idle:
    stp

; ---- $8100: every data addressing mode, no immediates: one body per width (M1X1, M0X0) ----
    AT $8100
modes:
    lda $10
    adc $11,x
    eor ($50)
    adc ($52,x)
    eor ($54),y
    adc [$58]
    eor [$5C],y
    adc $03,s
    eor ($05,s),y
    adc $2345
    eor $B52B,x
    adc $B52B,y
    eor f:$7E2100
    adc f:$7EFF80,x
    sta $20
    sta $21,x
    sta ($50)
    sta [$58]
    sta $2400
    sta $2500,x
    sta $2600,y
    sta f:$7E2700
    sta f:$7EFFF0,x
    sta ($07,s),y
    stz $22
    stx $30
    sty $32
    stx $40,y
    sty $41,x
    ldx $36
    ldy $38,x
    ldx $3A,y
    sta [$58],y
    rts

; ---- $8300: arithmetic, logic, compares, BIT, shifts, INC/DEC, TSB/TRB at 8 and 16 bits ----
; Entered with 16-bit registers. Every PHP leaves the flags in stack memory below the entry S;
; S comes back through X before the RTS.
    AT $8300
arith:
.a16
.i16
    tsx
    stx $70
    sep #$30
.a8
.i8
    lda $10
    clc
    adc #$8B
    sta $20
    lda $11
    sec
    sbc #$47
    php
    sta $21
    sed
    lda $12
    adc #$8B
    sta $22
    lda $13
    sbc #$47
    sta $23
    php
    cld
    lda $14
    and #$F0
    ora #$05
    eor #$AA
    sta $24
    cmp #$40
    php
    ldx $15
    cpx #$80
    php
    ldy $16
    cpy #$30
    php
    bit $17
    php
    bit #$81
    php
    asl $18
    lsr $19
    rol $1A
    ror $1B
    inc $1C
    dec $1D
    php
    lda $1E
    asl a
    rol a
    lsr a
    ror a
    inc a
    dec a
    sta $25
    lda $1F
    tsb $26
    trb $27
    tsb $2800
    trb $2801
    php
    inx
    iny
    dex
    dey
    dey
    stx $28
    sty $29
    cmp $2A
    cpx $2B
    cpy $2C
    php
    rep #$30
.a16
.i16
    lda $30
    clc
    adc #$8B8B
    sta $40
    lda $32
    sec
    sbc #$4747
    sta $42
    php
    sed
    lda $34
    adc #$1999
    sta $44
    lda $36
    sbc #$0477
    sta $46
    php
    cld
    lda $38
    and #$F0F0
    ora #$0505
    eor #$AAAA
    sta $48
    cmp #$4000
    php
    ldx $3A
    cpx #$8000
    php
    ldy $3C
    cpy #$3000
    php
    bit $3E
    php
    bit #$8001
    php
    asl $50
    lsr $52
    rol $54
    ror $56
    inc $58
    dec $5A
    php
    lda $5C
    asl a
    rol a
    lsr a
    ror a
    inc a
    dec a
    sta $5E
    lda $60
    tsb $62
    trb $64
    tsb $2A00
    trb $2A02
    php
    inx
    iny
    dex
    dey
    dey
    stx $66
    sty $68
    cmp $6A
    cpx $6C
    cpy $6E
    php
    ldx $70
    txs
    rts

; ---- $8500: every push and pull, PEA/PEI/PER, REP/SEP, PHP/PLP, XBA, transfers, flags ----
    AT $8500
stackops:
.a16
.i16
    pha
    phx
    phy
    phb
    phd
    phk
    php
    pea $1234
    pei ($10)
    per per_here
per_here:
    sep #$30
.a8
.i8
    pha
    phx
    phy
    lda $12
    xba
    pla
    plx
    ply
    sta $20
    stx $21
    sty $22
    rep #$30
.a16
.i16
    pla
    sta $24
    pla
    sta $26
    pla
    sta $28
    plp
    sep #$20
.a8
    pla
    sta $2A
    rep #$20
.a16
    pld
    plb
    ply
    plx
    pla
    sta $2C
    stx $2E
    sty $30
    lda $32
    tax
    tay
    txy
    tyx
    tsx
    txs
    tsc
    tcs
    tdc
    tcd
    sep #$10
.i8
    tax
    tay
    txa
    tya
    rep #$10
.i16
    stx $34
    sty $36
    sta $38
    sec
    clv
    sei
    cli
    sed
    cld
    clc
    sei
    clc
    xce
    sep #$C3
    rep #$41
    sep #$20
.a8
    php
    pla
    sta $3A
    rep #$20
.a16
    rts

; ---- $8700: branches taken and not, BRA/BRL, a loop, calls to bodies and to plain routines ----
    AT $8700
.a8
.i8
control:
    ldx #$05
    stz $20
ctl_loop:
    .assert ctl_loop = $8704, error
    lda $10,x
    clc
    adc $20
    sta $20
    dex
    bpl ctl_loop
    .assert * = $870E, error
    lda $20
    beq ctl_skip
    .assert * = $8712, error
    bra ctl_over
ctl_skip:
    .assert ctl_skip = $8714, error
    inc $21
ctl_over:
    .assert ctl_over = $8716, error
    brl ctl_far
    nop
ctl_far:
    .assert ctl_far = $871A, error
    cmp #$40
    bcc ctl_c1
    .assert * = $871E, error
    inc $22
ctl_c1:
    .assert ctl_c1 = $8720, error
    bit $23
    bvs ctl_c2
    .assert * = $8724, error
    inc $24
ctl_c2:
    .assert ctl_c2 = $8726, error
    bmi ctl_c3
    .assert * = $8728, error
    dec $24
ctl_c3:
    .assert ctl_c3 = $872A, error
    jsr sub_body
    .assert * = $872D, error
    jsr sub_plain
    .assert * = $8730, error
    jsl far_body
    .assert * = $8734, error
    jsl far_plain
    .assert * = $8738, error
    rts

    AT $8780
sub_body:
    inc $30
    rts
    AT $87A0
sub_plain:
    inc $31
    rts

; ---- $8900: JML into another bank's entry; $8A00: running on into the next entry ----
    AT $8900
jumper:
    lda $10
    sta $34
    jml jml_target

    AT $8A00
runon:
    lda $10
    inc a
    sta $35
runon_target:
    .assert runon_target = $8A05, error
    asl $35
    rts

; ---- $8B00: JMP (abs) through a pointer in bank 0 to a listed or an unlisted target ----
    AT $8B00
jmpind:
    jmp ($0060)
    AT $8B10
jmp_listed:
    inc $36
    rts
    AT $8B20
jmp_listed_other_width:
    inc $37
    rts
    AT $8B30
jmp_unlisted:
    inc $38
    rts

; ---- $8C00: MVN and MVP, each ending its block ----
    AT $8C00
.a16
.i16
mover:
    ldx #$2000
    ldy #$2800
    lda #$003F
    .assert * = $8C09, error
    mvn #$7E,#$7F
    .assert * = $8C0C, error
    ldx #$20FF
    ldy #$29FF
    lda #$001F
    .assert * = $8C15, error
    mvp #$7F,#$7E
    .assert * = $8C18, error
    rts

; ---- $8D00: RTI out of a long call whose return address was moved past the JSL ----
    AT $8D00
rti_out:
    lda $01,s
    inc a
    sta $01,s
    php
    sep #$30
    rti

; ---- $8E00: a callee that drops its return address; $8F00: a pushed new return address ----
    AT $8E00
.a8
.i8
outer_drop:
    jsr dropper
    .assert * = $8E03, error
    inc $39
    rts
    AT $8E10
dropper:
    pla
    pla
    lda #$77
    sta $3A
    rts

    AT $8F00
pusher:
    pea pushed_target - 1
    rts
    AT $8F10
pushed_target:
    inc $3B
    rts

; ---- $9000: JMP (abs,X), no targets known; $9100: COP: both handed to the interpreter ----
    AT $9000
jmp_ind_x:
    ldx #$02
    .assert * = $9002, error
    jmp ($9010,x)
    AT $9010
    .addr jmp_x_0, jmp_x_2
    AT $9020
jmp_x_0:
    inc $3C
    rts
    AT $9030
jmp_x_2:
    inc $3D
    rts

    AT $9100
cop_out:
    lda #$01
    .assert * = $9102, error
    cop $00
    rts
    AT $9180
cop_handler:
    inc $3E
    rti

; ---- $9200: the main program ----
    AT $9200
main:
    sei
    clc
    xce
    rep #$30
.a16
.i16
    ldx #$1E7F
    txs
    lda #$0000
    tcd
    sep #$30
.a8
.i8
    lda #$7E
    pha
    plb
    lda #200
    sta $04
main_again:
    jsr control
    jsl jumper
    jsr runon
    lda #<jmp_listed
    sta $60
    lda #>jmp_listed
    sta $61
    jsr jmpind
    jsr outer_drop
    jsr pusher
    jsr jmp_ind_x
    jsr cop_out
    rep #$30
.a16
.i16
    jsr mover
    jsl rti_out
    sep #$30
.a8
.i8
    dec $04
    bne main_again
    lda #<RESULT_PASS
    sta $00
    lda #>RESULT_PASS
    sta $01
main_done:
    bra main_done

.segment "BANK1"
.org $018000
; ---- $01:8000: long-call targets ----
far_body:
    .assert far_body = $018000, error
    inc $32
    rtl
    AT $018020
far_plain:
    inc $33
    rtl
    AT $018040
jml_target:
    inc $34
    rtl

SNES_VECTORS reset, idle, idle, idle, cop_handler
