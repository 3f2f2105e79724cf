; SA-1 board (map mode $23, cartridge type $35). The main CPU opens I-RAM to itself, points the
; SA-1's reset and IRQ vectors at its program, lets it out of reset and, for each run, puts a
; number x in I-RAM and raises the SA-1's IRQ through $2200. The SA-1's handler multiplies x by
; -253 and divides it by 7 in its arithmetic unit, leaves the product, quotient and remainder in
; I-RAM, acknowledges and raises the main CPU's IRQ through $2209; the main CPU's handler
; acknowledges through $2202 and the main line logs the answers.
;
; Work RAM: $0000 = $600D after set-up, $0002 NMIs, $0004 main IRQs from the SA-1, $0010 the
; next x (16-bit), $0014 runs done; the first 16 runs are logged at $0100 + 16 * i: product
; (4 bytes), quotient (2), remainder (2), x (2), the SA-1's handler count (2).
.include "snes.inc"
.p816
.smart

.segment "HEADER"
    .byte "KIT SA1              "
    .byte $23                         ; map mode: SA-1
    .byte $35                         ; SA-1, RAM, battery
    .byte $07, $03, $01, $00, $00     ; ROM 128 KiB, BW-RAM 8 KiB, region, maker, version
    .word $FFFF, $0000

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $00,x
    inx
    inx
    cpx #$0200
    bne clear
    lda #$1234
    sta $10
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    lda #$FF
    sta $2229                         ; SIWP: the main CPU may write all of I-RAM
    lda #<sa1_reset
    sta $2203
    lda #>sa1_reset
    sta $2204
    lda #<sa1_irq
    sta $2207
    lda #>sa1_irq
    sta $2208
    lda #$80
    sta $2201                         ; SIE: the SA-1's IRQ reaches the main CPU
    stz $2200                         ; out of reset
    lda #$80
    sta $4200
run:
    rep #$20
    .a16
    lda $10
    sta $3000                         ; x in I-RAM
    sep #$20
    .a8
    stz $20
    lda #$80
    sta $2200                         ; IRQ to the SA-1
    cli
got:
    lda $20                           ; the main CPU's IRQ handler sets this
    beq got
    sei
    rep #$30
    .a16
    .i16
    lda $14
    cmp #16
    bcs next
    asl a
    asl a
    asl a
    asl a
    tax
    lda $3010
    sta $0100,x
    lda $3012
    sta $0102,x
    lda $3014
    sta $0104,x
    lda $3016
    sta $0106,x
    lda $10
    sta $0108,x
    lda $3018
    sta $010A,x
next:
    inc $14
    lda $10
    clc
    adc #$0F0F
    sta $10
    sep #$20
    .a8
    bra run

irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda $2300                         ; SFR: bit 7 while the SA-1's IRQ is pending
    bpl not_sa1
    lda #$80
    sta $2202                         ; SIC: acknowledge
    sta $20
    rep #$20
    .a16
    inc $04
not_sa1:
    rep #$20
    .a16
    pla
    rti

nmi:
    rep #$20
    inc $02
    rti

; ---- The SA-1's program: it starts here in emulation mode with I-RAM closed to it. ----
sa1_reset:
    .a8
    .i8
    lda #$FF
    sta $222A                         ; CIWP: open I-RAM (its stack lives there)
    clc
    xce
    rep #$30
    .a16
    .i16
    ldx #$07FF
    txs
    lda #$0000
    tcd
    sep #$20
    .a8
    lda #$80
    sta $220A                         ; CIE: the main CPU's IRQ
    cli
idle:
    wai
    bra idle

sa1_irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    stz $2250                         ; multiplication
    rep #$20
    .a16
    lda $3000
    sta $2251                         ; MA
    lda #.loword(-253)
    sta $2253                         ; MB: the high byte starts it
    lda $2306
    sta $3010
    lda $2308
    sta $3012
    sep #$20
    .a8
    lda #$01
    sta $2250                         ; division
    rep #$20
    .a16
    lda $3000
    sta $2251
    lda #7
    sta $2253
    lda $2306                         ; quotient
    sta $3014
    lda $2308                         ; remainder
    sta $3016
    inc $3018
    sep #$20
    .a8
    lda #$80
    sta $220B                         ; CIC: acknowledge the main CPU's IRQ
    sta $2209                         ; SCNT: IRQ to the main CPU
    rep #$20
    .a16
    pla
    rti

SNES_VECTORS reset, nmi, irq, irq, irq
