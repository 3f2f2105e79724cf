; The object limit flags frame by frame. Three object images take turns, one a frame, written by
; the NMI handler for the next frame: A puts 34 objects of 8x8 on the lines of Y 60 (more than 32
; on a line: range over; the 32 in range fetch 32 tiles, so no time over), B 18 objects of 16x16
; on the lines of Y 120 (36 tiles of eight pixels on a line, more than 34: time over; 18 objects,
; so no range over), C none on the picture. Each NMI reads STAT77 ($213E), which holds the
; flags of the frame that just ended, and logs it with the image that frame showed:
; $0100 + n the value, $0180 + n the image (0 A, 1 B, 2 C), for NMI n (the count at $0002)
; up to 127. The frame before the first NMI is in forced blank with no object on it: logged as C.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "PPU SPRITE FLAGS", $20, $07, $00

shown = $0020               ; the image of the frame being drawn (16-bit, high byte 0)
log_value = $0100
log_image = $0180

.segment "CODE"
scene_setup:
    lda #$02
    sta $2101               ; objects 8x8 and 16x16, tiles at $4000
    VRAM_COPY $4000, obj_tiles, obj_tiles_end - obj_tiles
    VRAM_COPY $4100, obj_tiles, obj_tiles_end - obj_tiles
    CGRAM_COPY 0, bg_pal, 2
    CGRAM_COPY 128, obj_pal, 6
    lda #$10
    sta $212C
    rep #$20
    .a16
    lda #2
    sta shown               ; C: the objects the reset parked below the picture
    sep #$20
    .a8
    jmp ppu_show

scene_nmi:
    phx
    rep #$20
    .a16
    lda $0002
    and #$007F
    tax
    sep #$20
    .a8
    lda $213E
    sta log_value,x
    lda shown
    sta log_image,x
    ; The next frame shows the next image.
    inc a
    cmp #3
    bcc @keep
    lda #0
@keep:
    sta shown
    rep #$20
    .a16
    and #$00FF
    asl a
    tax
    lda images,x
    sta $4302
    sep #$20
    .a8
    stz $2102
    stz $2103
    stz $4300
    lda #$04
    sta $4301
    lda #^image_a
    sta $4304
    ldx #544
    stx $4305
    lda #$01
    sta $420B
    plx
    rts

scene_irq:
    rti

images:
    .word .loword(image_a), .loword(image_b), .loword(image_c)

obj_tiles:                                   ; tiles 0-2 (and 16-18)
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 1, 2
    TILE 4, TK_FRAME, 1, 2
obj_tiles_end:
bg_pal:
    .word RGB(2, 2, 6)
obj_pal:
    .word 0, RGB(31, 24, 0), RGB(31, 31, 31)

.macro OBJ ox, oy, tile, attr
    .byte <(ox), oy, tile, attr
.endmacro
.macro PARKED count
    .repeat count
        OBJ 0, 224, 0, 0
    .endrep
.endmacro

image_a:
    .repeat 34, i
        OBJ 8 + 7 * i, 60, 1, $30
    .endrep
    PARKED 128 - 34
    .res 32, 0
image_b:
    .repeat 18, i
        OBJ 4 + 14 * i, 120, 1, $30
    .endrep
    PARKED 128 - 18
    .byte $AA, $AA, $AA, $AA, $0A            ; objects 0-17 large
    .res 32 - 5, 0
image_c:
    PARKED 128
    .res 32, 0
