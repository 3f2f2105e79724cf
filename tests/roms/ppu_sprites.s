; Sprites over a mode 1 background: an arrow drawn as is, mirrored, upside down and both; two
; overlapping 16x16 sprites (the lower-numbered one in front although its priority is lower);
; one hanging off the left edge (X high bit) and one off the right edge; and two crossing the
; edge of a block of high-priority BG1 tiles: priority 0 (behind every BG1 pixel, seen only in
; the clear checks outside the block) and priority 3 (in front of all).
.include "ppu_common.inc"

SNES_HEADER "PPU SPRITES", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$01
    sta $2105               ; mode 1
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    lda #$02
    sta $2101               ; objects 8x8 and 16x16, tiles at $4000
    VRAM_COPY $2000, bg_tiles, bg_tiles_end - bg_tiles
    VRAM_COPY $4000, obj_tiles, obj_tiles_end - obj_tiles
    VRAM_COPY $4100, obj_tiles_low, obj_tiles_low_end - obj_tiles_low
    CGRAM_COPY 0, bg_pal, 32
    CGRAM_COPY 128, obj_pal, 96
    stz $2102
    stz $2103
    DMA0 $00, $04, oam_image, 544
    RECT $0400, 0, 0, 32, 28, $0001          ; BG1: dim checks, every other one clear
    RECT $0400, 8, 16, 12, 6, $2002          ; BG1: high-priority block
    lda #$11
    sta $212C               ; BG1 and objects
    jmp ppu_show

bg_tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_CHECK, 0, 1
    TILE 4, TK_FRAME, 3, 4
bg_tiles_end:
; Object tiles 0-5; a 16x16 object at tile 4 also takes tiles 5, 20 and 21.
obj_tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_ARROW, 0, 1
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 2, 1
    TILE 4, TK_DOT, 2, 3
obj_tiles_end:
obj_tiles_low:                               ; tiles 16-21
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DOT, 2, 3
    TILE 4, TK_FRAME, 2, 1
obj_tiles_low_end:
bg_pal:
    .word RGB(2, 2, 6), RGB(6, 6, 10), RGB(4, 4, 8), RGB(20, 20, 20), RGB(8, 8, 8)
    .res 22, 0
obj_pal:
    .word 0, RGB(31, 31, 31), RGB(31, 0, 0), RGB(31, 31, 0)
    .res 24, 0
    .word 0, RGB(0, 31, 0), RGB(0, 12, 0), RGB(31, 31, 31)
    .res 24, 0
    .word 0, RGB(31, 16, 0), RGB(0, 0, 31), RGB(31, 31, 31)
    .res 24, 0
.macro OBJ ox, oy, tile, attr
    .byte <(ox), oy, tile, attr
.endmacro
oam_image:
    OBJ 16, 16, 1, $20                       ; 0: arrow
    OBJ 32, 16, 1, $60                       ; 1: mirrored
    OBJ 48, 16, 1, $A0                       ; 2: upside down
    OBJ 64, 16, 1, $E0                       ; 3: both
    OBJ 100, 60, 4, $22                      ; 4: 16x16, palette 1, priority 2
    OBJ 108, 68, 4, $34                      ; 5: 16x16, palette 2, priority 3, behind 4
    OBJ -4, 100, 4, $22                      ; 6: 16x16 at X -4
    OBJ 252, 120, 1, $30                     ; 7: 8x8 at X 252
    OBJ 56, 136, 4, $02                      ; 8: 16x16, priority 0, over the block
    OBJ 120, 136, 4, $34                     ; 9: 16x16, priority 3, over the block
    .repeat 118
    OBJ 0, 224, 0, 0
    .endrep
    .byte $00, $3A, $0A
    .res 29, 0
