; CX4 board (maker $33, chip sub-type $10, cartridge type $F3). The main line puts two 24-bit
; numbers in R0 and R1 through $7F80-$7F85, points the cache at the program in bank 1, starts
; it through $7F4F and polls the status until it stops; the chip multiplies, stores the product's low and high halves and
; a data ROM constant plus one in its data RAM and halts, raising the IRQ; the handler masks it
; away, and the main line reads the nine result bytes through $6000.
;
; Work RAM: $0000 = $600D after set-up, $0002 NMIs, $0004 IRQs, $0010 the next x (16-bit; R1 is
; always $FFFF03), $0014 runs done; the first 16 runs are logged at $0100 + 16 * i: the nine
; result bytes, then x at +10.
.include "snes.inc"
.include "hg51b.inc"
.p816
.smart

.segment "EXTHEADER"
    .byte "00", "KCX4"                ; maker code, game code
    .res 6, $00
    .byte $00, $00, $00               ; expansion flash, expansion RAM, special version
    .byte $10                         ; $FFBF chip sub-type: CX4

.segment "HEADER"
    .byte "KIT CX4              "
    .byte $20                         ; map mode
    .byte $F3                         ; custom coprocessor
    .byte $07, $00, $01, $33, $00     ; ROM size, SRAM size, region, maker $33, version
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
    lda #$80
    sta $4200
    ; the program lives at $01:8000; the chip's page is PB 0
    stz $7F49
    lda #$80
    sta $7F4A
    lda #$01
    sta $7F4B
    stz $7F4D
    stz $7F4E
run:
    lda $10
    sta $7F80
    lda $11
    sta $7F81
    stz $7F82
    lda #$03
    sta $7F83
    lda #$FF
    sta $7F84
    sta $7F85
    stz $20
    cli
    stz $7F4F                         ; start at PC 0
wait:
    lda $7F5F                         ; status: bit 6 while the chip runs
    and #$40
    bne wait
got:
    lda $20                           ; the halt's IRQ sets this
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
    sep #$20
    .a8
    ldy #$0000
copy:
    lda $6000,y
    sta $0100,x
    inx
    iny
    cpy #9
    bne copy
    rep #$20
    .a16
    txa
    clc
    adc #1                            ; x at +10
    tax
    lda $10
    sta $0100,x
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
    pha
    sep #$20
    .a8
    lda #$01
    sta $7F51                         ; masking clears the chip's IRQ line
    stz $7F51
    sta $20
    rep #$20
    .a16
    inc $04
    pla
    rti

nmi:
    rep #$20
    inc $02
    rti

.segment "BANK1"
cx4_program:
    hg_clear
    hg_mov_a HG_R0
    hg_mul HG_R0 + 1
    hg_mov_a HG_MUL_LOW
    hg_st HG_RAM_DATA
    hg_wrram 0, 0
    hg_wrram 1, 1
    hg_wrram 2, 2
    hg_mov_a HG_MUL_HIGH
    hg_st HG_RAM_DATA
    hg_wrram 0, 3
    hg_wrram 1, 4
    hg_wrram 2, 5
    hg_rdrom 1
    hg_mov_a HG_ROM_DATA
    hg_add 1
    hg_st HG_RAM_DATA
    hg_wrram 0, 6
    hg_wrram 1, 7
    hg_wrram 2, 8
    hg_halt

SNES_VECTORS reset, nmi, irq, irq, irq
