; General DMA on a HiROM board with 8 KiB of battery RAM, for the comparison of block runs with
; byte-by-byte ones: ROM in the $40-$FF banks and in the $8000 half of the system banks, battery
; RAM at $6000-$7FFF of the system banks (mirrored every 8 KiB), and the edges between them. At
; reset, in forced blank:
;   work RAM $7F:0000-$FFFF from $C1:0000 through the work-RAM port (count 0, one whole bank);
;   VRAM from $C1:FFF0 across the end of the bank, from $01:FFF8 (ROM) into the work-RAM
;   mirror at $01:0000, from $81:7FF8 (battery RAM) into ROM at $81:8000, and decrementing from
;   $C0:0004 across $C0:0000 into $C0:FFFF;
;   B to A from the work-RAM port into battery RAM (8 KiB, then across $7FFF into ROM), VRAM
;   into battery RAM; battery RAM into colour RAM across $7FFF into ROM.
; Then every frame the NMI moves 512 bytes of bank $C1 to VRAM.
;
; Work RAM: $0000 = $600D after set-up, $0010 NMIs.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DMA EDGES HIROM", $21, $07, $03

.include "dma_xfer.inc"

.macro WRAM_PORT addr
    ldx #.loword(addr)
    stx $2181
    lda #^(addr) & 1
    sta $2183
.endmacro

.segment "CODE"
reset:
    NATIVE_START
    sep #$20
    .a8
    lda #$80
    sta $2100
    ldx #$0000
clear:
    stz $00,x
    inx
    cpx #$0040
    bne clear
    WRAM_PORT $10000
    XFER 0, $00, $80, $C10000, 0
    VRAM_TO $0000, $80
    XFER 1, $01, $18, $C1FFF0, 64
    XFER 1, $01, $18, $01FFF8, 32
    WRAM_PORT $10100
    XFER 2, $80, $80, $206000, $2000
    XFER 2, $80, $80, $217FF0, 32
    XFER 1, $01, $18, $817FF8, 32
    XFER 3, $11, $18, $C00004, 16
    VRAM_TO $0000, $80
    XFER 4, $81, $39, $306FF8, 16
    stz $2121
    XFER 5, $00, $22, $207FF0, 32
    lda #$01
    sta $2105
    stz $2107
    lda #$04
    sta $210B
    lda #$01
    sta $212C
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    lda #$80
    sta $4200
    lda #$0F
    sta $2100
    cli
idle:
    wai
    bra idle

nmi:
    rep #$30
    pha
    phx
    sep #$20
    .a8
    lda #$80
    sta $2115
    ldx #$4000
    stx $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    rep #$20
    .a16
    lda $0010
    xba
    and #$FF00
    tax
    sep #$20
    .a8
    stx $4302
    lda #$C1
    sta $4304
    ldx #512
    stx $4305
    lda #$01
    sta $420B
    rep #$20
    .a16
    inc $0010
    sep #$20
    .a8
    lda $4210
    rep #$30
    plx
    pla
    rti

irq:
brk_handler:
cop_handler:
    rti

.segment "BANK1"
.repeat 65536, I
    .byte <(I * 29 + (I >> 8) * 3)
.endrep

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
