; The game's tile-block queue builders as 65816 code at their own addresses, for the kernel's
; differential runs against the hand-written builders.
;   $80:A62E  fixed block: VRAM $18D2, descriptor $80:A63F (2 rows of 4 tiles), then $B38B
;   $80:B38B  builder from a descriptor (size byte, then two bytes a tile) at DP $02 in the data bank
;   $80:B435  builder from DP $10 tiles x DP $11 rows of tile words at the 24-bit pointer DP $02
; Transfer queue in bank $7F: write offset at $7F:0000; a record at R: VRAM address, VMAIN $80,
; DMAP $01, BBAD $18, source R + 12 in bank $7F, byte count, link, then the tile words.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL TILE BLOCKS", $30, $07, $00

.segment "CODE"
reset:
    bra reset
SNES_VECTORS reset, reset, reset, reset, reset

.segment "AT_A62E"
fixed_block:
    rep #$20
    lda #$18D2
    sta $00
    lda #$A63F
    sta $02
    sep #$20
    jmp $B38B
    .byte $24
    .byte $30, $31, $32, $33, $34, $35, $36, $37
    .byte $38, $39, $3A, $3B, $3C, $3D, $3E, $3F

.segment "AT_B38B"
descriptor_block:
    .a8
    .i8
    phx
    phy
    lda ($02)
    pha
    and #$0F
    sta $05
    stz $06
    asl a
    sta $08
    stz $09
    pla
    lsr a
    lsr a
    lsr a
    lsr a
    sta $04
    rep #$10
    .i16
    ldy #$0001
@row:
    jsr record_header
    lda $05
    pha
@tile:
    lda ($02),y
    sta $7F000C,x
    iny
    inx
    lda ($02),y
    sta $7F000C,x
    iny
    inx
    pla
    dec a
    pha
    bne @tile
    pla
    jsr record_end
    dec $04
    bne @row
    sep #$10
    .i8
    ply
    plx
    rts

.segment "AT_B435"
pointer_block:
    .a8
    .i8
    phx
    phy
    stz $06
    lda $10
    asl a
    sta $08
    stz $09
    rep #$10
    .i16
    ldy #$0000
@row:
    jsr record_header
    lda $10
    pha
@tile:
    lda [$02],y
    sta $7F000C,x
    iny
    inx
    lda [$02],y
    sta $7F000C,x
    iny
    inx
    pla
    dec a
    pha
    bne @tile
    pla
    jsr record_end
    dec $11
    bne @row
    sep #$10
    .i8
    ply
    plx
    rts

.segment "AT_C000"
; X = the queue's write offset R; the record's header fields.
    .a8
    .i16
record_header:
    rep #$20
    lda $7F0000
    tax
    sep #$20
    lda #$80
    sta $7F0002,x
    lda #$01
    sta $7F0003,x
    lda #$18
    sta $7F0004,x
    rep #$20
    txa
    clc
    adc #$000C
    sta $7F0005,x
    sep #$20
    lda #$7F
    sta $7F0007,x
    lda $01
    sta $7F0001,x
    lda $00
    sta $7F0000,x
    lda $08
    sta $7F0008,x
    lda #$00
    sta $7F0009,x
    rts
; X = R + byte count after the tiles: the new write offset and the link, then the next tile row.
record_end:
    rep #$20
    txa
    clc
    adc #$000C
    sta $7F0000
    pha
    txa
    sec
    sbc $08
    tax
    pla
    sta $7F000A,x
    sep #$20
    lda $00
    clc
    adc #$20
    sta $00
    lda $01
    adc #$00
    sta $01
    rts
