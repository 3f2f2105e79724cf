; The per-line object limits, with priority rotation starting the visit at object 20. Row A
; (Y 60): objects 0-33, 8x8, seven pixels apart: 20-33 and then 0-17 are the 32 drawn, 18 and 19
; are not (range over). Row B (Y 120): objects 40-57, 16x16, fourteen
; pixels apart (36 blocks of eight pixels): 34 blocks are drawn, from object 57 back, so object
; 40 is missing (time over). Row C (Y 170 and 186): eighteen more, every other one 16 lines
; lower, so that no line holds more than nine and nothing is dropped. The NMI handler keeps
; STAT77 ($213E) at $000A.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "PPU SPRITE LIMITS", $20, $07, $00

FIRST_OBJECT = 20

.segment "CODE"
scene_setup:
    lda #$02
    sta $2101               ; objects 8x8 and 16x16, tiles at $4000
    VRAM_COPY $4000, obj_tiles, obj_tiles_end - obj_tiles
    VRAM_COPY $4100, obj_tiles_low, obj_tiles_low_end - obj_tiles_low
    CGRAM_COPY 0, bg_pal, 2
    CGRAM_COPY 128, obj_pal, 64
    stz $2102
    stz $2103
    DMA0 $00, $04, oam_image, 544
    lda #2 * FIRST_OBJECT
    sta $2102
    lda #$80
    sta $2103               ; priority rotation: object FIRST_OBJECT is visited first
    lda #$10
    sta $212C
    jmp ppu_show

scene_nmi:
    lda $213E
    sta $000A
    rts

scene_irq:
    rti

obj_tiles:                                   ; tiles 0-2
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 1, 2
    TILE 4, TK_DOT, 1, 2
obj_tiles_end:
obj_tiles_low:                               ; tiles 16-18
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DOT, 1, 2
    TILE 4, TK_FRAME, 1, 2
obj_tiles_low_end:
bg_pal:
    .word RGB(2, 2, 6)
obj_pal:                                     ; palettes 0 and 1
    .word 0, RGB(31, 24, 0), RGB(31, 31, 31)
    .res 26, 0
    .word 0, RGB(0, 20, 31), RGB(31, 31, 31)
    .res 26, 0
.macro OBJ ox, oy, tile, attr
    .byte <(ox), oy, tile, attr
.endmacro
oam_image:
    .repeat 34, i                            ; 0-33: row A
        OBJ 8 + 7 * i, 60, 1, $30 | ((i & 1) << 1)
    .endrep
    .repeat 6
        OBJ 0, 224, 0, 0                     ; 34-39: parked
    .endrep
    .repeat 18, i                            ; 40-57: row B
        OBJ 4 + 14 * i, 120, 1, $30 | ((i & 1) << 1)
    .endrep
    .repeat 18, i                            ; 58-75: row C, alternate objects 16 lines lower
        OBJ 4 + 14 * i, 170 + (i & 1) * 16, 1, $30 | ((i & 1) << 1)
    .endrep
    .repeat 128 - 76
        OBJ 0, 224, 0, 0
    .endrep
    ; High table: objects 40-75 large (two bits per object, bit 1 of each pair).
    .repeat 32, b
        hi .set 0
        .repeat 4, k
            .if b * 4 + k >= 40 && b * 4 + k < 76
                hi .set hi | (2 << (k * 2))
            .endif
        .endrep
        .byte hi
    .endrep
