; Frame-buffer cartridge for the frame benchmark and the DMA tests: 16 KiB of 2-bit tiles kept in
; work RAM at $7F:0000-$3FFF, as a coprocessor's board keeps the picture its chip draws, reach
; video RAM words $0000-$1FFF by one general DMA (words to $2118/$2119) in every NMI, in forced
; blank. BG1 (mode 0, map at word $2000) shows tile 32 r + c at row r, column c.
;
; At reset the buffer is filled from a ROM table through the work-RAM port ($2180) by DMA:
; byte i holds (i & $FF) xor (i >> 8). Between NMIs the main line "draws" pass number p into
; the buffer: bytes (32 p + k) & $3FFF, k = 0-31, become p & $FF; then it waits for the next
; interrupt.
;
; Work RAM: $0000 = $600D after set-up, $0010 passes drawn, $0012 passes drawn when the last
; DMA ran, $0014 DMAs run, $0016 the DMA count the main line last saw.
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME BUFFER DMA", $20, $07, $00

.segment "CODE"
reset:
    NATIVE_START
    sep #$20
    .a8
    rep #$10
    .i16
    lda #$80
    sta $2100
    ldx #$0000
clear:
    stz $00,x
    inx
    cpx #$0040
    bne clear
    ; The buffer's first picture, through the work-RAM port.
    stz $2181
    stz $2182
    lda #$01
    sta $2183
    lda #$00
    sta $4300
    lda #$80
    sta $4301
    ldx #.loword(buffer_start)
    stx $4302
    lda #^buffer_start
    sta $4304
    ldx #$4000
    stx $4305
    lda #$01
    sta $420B
    ; BG1 map: 1,024 words, tile numbers 0-1023.
    lda #$80
    sta $2115
    ldx #$2000
    stx $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #.loword(map_words)
    stx $4302
    lda #^map_words
    sta $4304
    ldx #$0800
    stx $4305
    lda #$01
    sta $420B
    ; Four colours: black, red, green, blue.
    stz $2121
    ldx #$0000
colours:
    lda palette,x
    sta $2122
    inx
    cpx #8
    bne colours
    stz $2105               ; mode 0
    lda #$20
    sta $2107               ; BG1 map at word $2000, 32x32
    stz $210B               ; BG1 tiles at word 0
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
    cli
    rep #$20
    .a16
wait:
    wai
    lda $0014
    cmp $0016
    beq wait
    sta $0016
    ; Draw pass p: 32 bytes of p & $FF at (32 p) & $3FE0.
    lda $0010
    asl a
    asl a
    asl a
    asl a
    asl a
    and #$3FE0
    tax
    sep #$20
    .a8
    lda $0010
    ldy #32
draw:
    sta f:$7F0000,x
    inx
    dey
    bne draw
    rep #$20
    .a16
    inc $0010
    bra wait

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda #$80
    sta $2100
    sta $2115
    ldx #$0000
    stx $2116
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    ldx #$0000
    stx $4302
    lda #$7F
    sta $4304
    ldx #$4000
    stx $4305
    lda #$01
    sta $420B
    rep #$20
    .a16
    lda $0010
    sta $0012
    inc $0014
    sep #$20
    .a8
    lda #$0F
    sta $2100
    lda $4210
    rep #$30
    plx
    pla
    rti

irq:
brk_handler:
cop_handler:
    rti

.segment "RODATA"
palette:
    .word $0000, $001F, $03E0, $7C00
map_words:
.repeat 1024, I
    .word I
.endrep

.segment "BANK1"
buffer_start:
.repeat 16384, I
    .byte <((I & $FF) ^ (I >> 8))
.endrep

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
