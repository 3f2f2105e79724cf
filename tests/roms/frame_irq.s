; Frame-driver cartridge: NMI, a V-timer IRQ, general DMA, HDMA and both pad read paths.
;
; Work RAM the tests read (all 16-bit):
;   $0000  $600D once set-up is done
;   $0010  NMIs taken
;   $0012  IRQs taken
;   $0014  the vertical counter latched inside the IRQ handler ($213D, 9 bits)
;   $0016  the automatic joypad read of pad 1 ($4218/$4219), stored by the NMI handler
;   $0018  pad 1 shifted in through $4016 (16 reads, first read in bit 0), after the NMI
;   $001A  pad 2 through $4219/$421B: the word at $421A
;   $001C  main-loop passes (one per wake-up)
;   $2000  HDMA bytes of the last frame: channel 1 writes one byte per line to WMDATA ($2180);
;          the NMI handler points the WRAM port back at $7E:2000 every frame
;   VRAM $1000-$1003 (words): the four-word pattern the set-up DMA copies from ROM
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME IRQ", $20, $07, $00

VTIME_LINE = 100

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $00,x
    inx
    inx
    cpx #$0040
    bne clear
    sep #$20
    .a8
    ; General DMA: four words from ROM to VRAM $1000, mode 1 to $2118/$2119.
    lda #$80
    sta $2115
    stz $2116
    lda #$10
    sta $2117
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #.loword(vram_words)
    stx $4302
    lda #^vram_words
    sta $4304
    ldx #8
    stx $4305
    lda #$01
    sta $420B
    ; HDMA channel 1: mode 0 to $2180 (WMDATA), direct table in ROM.
    stz $4310
    lda #$80
    sta $4311
    ldx #.loword(hdma_table)
    stx $4312
    lda #^hdma_table
    sta $4314
    lda #$02
    sta $420C
    ; WRAM port at $7E:2000.
    ldx #$2000
    stx $2181
    stz $2183
    ; V-timer IRQ at line VTIME_LINE, NMI and the automatic joypad read.
    ldx #VTIME_LINE
    stx $4209
    lda #$A1
    sta $4200
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    cli
main:
    wai
    rep #$20
    .a16
    inc $001C
    sep #$20
    .a8
    ; Pad 1 by hand: strobe, then sixteen serial reads.
    lda #$01
    sta $4016
    stz $4016
    rep #$20
    .a16
    stz $0018
    ldx #$0001
serial:
    sep #$20
    .a8
    lda $4016
    lsr a
    bcc zero
    rep #$20
    .a16
    txa
    tsb $0018
zero:
    rep #$20
    .a16
    txa
    asl a
    tax
    bne serial
    sep #$20
    .a8
    bra main

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    inc $0010
    sep #$20
    .a8
    lda $4210
wait_joy:
    lda $4212
    and #$01
    bne wait_joy
    rep #$20
    .a16
    lda $4218
    sta $0016
    lda $421A
    sta $001A
    ldx #$2000
    stx $2181
    sep #$20
    .a8
    stz $2183
    rep #$30
    plx
    pla
    rti

irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda $4211
    lda $2137
    lda $213D
    sta $0014
    lda $213D
    and #$01
    sta $0015
    rep #$20
    .a16
    inc $0012
    pla
    rti

brk_handler:
cop_handler:
    rti

vram_words:
    .word $1111, $2222, $3333, $4444
hdma_table:
    .byte $82, $A1, $A2     ; repeat: two lines
    .byte $03, $B1          ; hold: one byte, three lines
    .byte $81, $C1          ; one more line
    .byte $00

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
