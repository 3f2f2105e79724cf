; Sound-clock cartridge: the CPU leaves the sound ports alone for a long stretch (a 64 KiB DMA
; to video RAM under forced blank, then three frames found through RDNMI with NMI off), then
; reads $2140 once and idles. The sound unit runs on its own clock from power-on all the while.
;
; Work RAM: $0000 = $600D once the read is made, $0002 = the byte read.
.include "snes.inc"
.p816
.smart

SNES_HEADER "SOUND CLOCK", $20, $07, $00

.segment "CODE"
reset:
    NATIVE_START
    stz $0000
    stz $0002
    sep #$20
    .a8
    lda #$80
    sta $2100                   ; forced blank
    stz $4200                   ; no NMI, no timer IRQ
    lda #$80
    sta $2115
    stz $2116
    stz $2117
    lda #$01
    sta $4300                   ; two registers, A to B
    lda #$18
    sta $4301                   ; $2118/$2119
    stz $4302
    stz $4303
    lda #$7E
    sta $4304                   ; source $7E:0000 (work RAM: no register in reach)
    stz $4305
    stz $4306                   ; 65,536 bytes
    lda #$01
    sta $420B
    ldy #3
frames:
    lda $4210                   ; clear the flag of a blank already under way
wait:
    lda $4210
    bpl wait
    dey
    bne frames
    lda $2140
    sta $0002
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
idle:
    bra idle

nmi:
irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
