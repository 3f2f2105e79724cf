; General DMA at its edges, for the comparison of block runs with byte-by-byte ones: every shape
; a channel can take between memory and the B bus, the plain ones and the ones that must stay
; byte by byte, side by side. At reset, in forced blank:
;   work RAM $7F:0000-$FFFF filled from a ROM table through the work-RAM port;
;   65,536 bytes (count 0) to VRAM from $01:8000, the A address wrapping within bank $01 into
;   the work-RAM mirror and the I/O registers;
;   VRAM by the three address remappings, with 32- and 128-word steps, low-byte increments;
;   decrementing across $7F:0000 into $7F:FFFF; a fixed source into colour RAM;
;   colour RAM and object memory entered with their odd byte latched by a CPU store, object
;   memory across the end of its high table; sources crossing $00:1FFF into I/O and $00:FFFF
;   into the work-RAM mirror, and the same ending after an odd number of bytes; the work-RAM
;   port writing ahead of its own source;
;   battery RAM to VRAM across its mirror; two channels in one start;
;   B to A: VRAM (both bytes, then the high byte alone), object memory, colour RAM and the
;   work-RAM port into work RAM, VRAM into battery RAM, and into ROM and I/O (lost);
;   patterns that leave the data ports ($2122/$2123, $2118-$211B, $2180/$2181).
; Then every frame: 1 KiB to VRAM in the NMI, and at the V-timer IRQ (line 100, inside the
; picture) colour RAM, VRAM and object memory, so the render pass replays them.
;
; Work RAM: $0000 = $600D after set-up, $0010 NMIs, $0012 IRQs.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DMA EDGES", $20, $07, $03

.include "dma_xfer.inc"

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
    ; Work RAM $7F:0000-$FFFF from the table, twice through the port.
    stz $2181
    stz $2182
    lda #$01
    sta $2183
    XFER 0, $00, $80, table, $8000
    XFER 0, $00, $80, table, $8000
    ; Count 0: 65,536 bytes, wrapping within bank $01.
    VRAM_TO $0000, $80
    XFER 1, $01, $18, table, $0000
    ; The remappings and steps.
    VRAM_TO $1000, $84
    XFER 2, $01, $18, $7F1234, 512
    VRAM_TO $2000, $88
    XFER 2, $01, $18, $7F2345, 512
    VRAM_TO $3000, $8C
    XFER 2, $01, $18, $7F3456, 1024
    VRAM_TO $4001, $01
    XFER 3, $00, $18, $7F0100, 300
    VRAM_TO $4002, $83
    XFER 3, $00, $19, $7F0200, 300
    VRAM_TO $5000, $00
    XFER 3, $01, $18, $7F0300, 257
    ; Decrementing across the bottom of the bank; a fixed source.
    VRAM_TO $6000, $80
    XFER 4, $11, $18, $7F0005, 64
    stz $2121
    XFER 4, $08, $22, $7F0042, 512
    ; Colour RAM and object memory with the odd byte latched first.
    lda #$10
    sta $2121
    lda #$33
    sta $2122
    XFER 5, $02, $22, $7F0400, 511
    stz $2102
    lda #$01
    sta $2103
    XFER 5, $00, $04, $7F2000, 40
    stz $2102
    stz $2103
    lda #$44
    sta $2104
    XFER 5, $00, $04, $7F2100, 600
    ; Across $00:1FFF into I/O, and across $00:FFFF into the mirror.
    VRAM_TO $6100, $80
    XFER 6, $01, $18, $001FF0, 32
    XFER 6, $01, $18, $00FFF0, 64
    ; Stretches of odd length: the next one starts on a high byte.
    XFER 6, $01, $18, $7EFFF7, 32
    XFER 6, $01, $18, $001FF7, 32
    ; The work-RAM port ahead of its own source.
    ldx #$0100
    stx $2181
    stz $2183
    XFER 7, $00, $80, $7E00F0, 64
    ; Battery RAM (8 KiB) from work RAM, then to VRAM across its mirror at $70:2000.
    XFER 0, $80, $80, $702000, 0
    stz $2181
    stz $2182
    lda #$01
    sta $2183
    XFER 0, $80, $80, $701000, $2000
    VRAM_TO $6200, $80
    XFER 1, $01, $18, $701FF0, 64
    ; Two channels in one start, in channel order.
    lda #$01
    sta $4320
    lda #$18
    sta $4321
    ldx #$8100
    stx $4322
    lda #$7F
    sta $4324
    ldx #256
    stx $4325
    lda #$00
    sta $4330
    lda #$22
    sta $4331
    ldx #$8200
    stx $4332
    lda #$7F
    sta $4334
    ldx #64
    stx $4335
    lda #$40
    sta $2121
    VRAM_TO $6300, $80
    lda #$0C
    sta $420B
    ; B to A.
    VRAM_TO $0100, $80
    XFER 2, $81, $39, $7E3000, 512
    VRAM_TO $0200, $80
    XFER 2, $80, $3A, $7E3400, 100
    stz $2102
    stz $2103
    XFER 3, $80, $38, $7E4000, 544
    stz $2121
    XFER 3, $80, $3B, $7E5000, 512
    stz $2181
    stz $2182
    lda #$01
    sta $2183
    XFER 4, $80, $80, $7E6000, 300
    VRAM_TO $0300, $80
    XFER 4, $81, $39, $700400, 256
    XFER 4, $81, $39, $008000, 16
    XFER 4, $80, $3B, $0020F8, 16
    XFER 4, $81, $39, $00420A, 4
    ; Patterns that leave the data ports.
    stz $2121
    XFER 5, $01, $22, $7F0600, 32
    VRAM_TO $6400, $80
    XFER 5, $04, $18, $7F0700, 32
    ldx #$0800
    stx $2181
    stz $2183
    XFER 5, $01, $80, $7F0800, 16
    ; The picture: BG1 4-bit tiles from VRAM 0, map at $7C00; objects from work RAM.
    lda #$01
    sta $2105
    lda #$7C
    sta $2107
    stz $210B
    lda #$11
    sta $212C
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    ldx #100
    stx $4209
    lda #$A0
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
    rep #$20
    .a16
    lda $0010
    asl a
    asl a
    asl a
    tax
    sep #$20
    .a8
    lda #$80
    sta $2115
    ldy #$5800
    sty $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    stx $4302
    lda #$7F
    sta $4304
    ldx #1024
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
    rep #$30
    pha
    phx
    sep #$20
    .a8
    lda $4211
    ; Colour RAM 32-63, the BG1 map's top rows and object memory, inside the picture.
    lda $0012
    asl a
    sta $2121
    lda #$00
    sta $4310
    lda #$22
    sta $4311
    ldx #$9000
    stx $4312
    lda #$7F
    sta $4314
    ldx #64
    stx $4315
    lda #$02
    sta $420B
    lda #$80
    sta $2115
    ldx #$7C00
    stx $2116
    lda #$01
    sta $4310
    lda #$18
    sta $4311
    ldx $0012
    stx $4312
    ldx #256
    stx $4315
    lda #$02
    sta $420B
    stz $2102
    stz $2103
    lda #$00
    sta $4310
    lda #$04
    sta $4311
    ldx #$A000
    stx $4312
    ldx #64
    stx $4315
    lda #$02
    sta $420B
    rep #$20
    .a16
    inc $0012
    rep #$30
    plx
    pla
    rti

brk_handler:
cop_handler:
    rti

.segment "BANK1"
table:
.repeat 32768, I
    .byte <(I * 37 + (I >> 7))
.endrep

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
