; The backdrop gradient of ppu_palette_hdma, written by the CPU instead: an H-IRQ late in every
; line writes CGADD 0 and one colour to CGDATA, from a line count that the NMI starts. The
; writes land in the horizontal blank of line v and show from line v + 1. BG1 (mode 0) shows
; colour 1, left as set up, on the right half.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "PPU PALETTE CPU", $20, $07, $00

.define C0(v) RGB((v) & 31, (v) >> 3, 31 - ((v) & 31))

IRQ_DOT = 220
line_index = $0020

.segment "CODE"
scene_setup:
    stz $2105               ; mode 0
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles, tiles_end - tiles
    CGRAM_COPY 1, still, 2
    RECT $0400, 16, 0, 16, 32, $0001
    lda #$01
    sta $212C
    ldx #IRQ_DOT
    stx $4207
    lda #$90
    sta nmitimen            ; NMI and the H-IRQ on every line
    jmp ppu_show

; At line 225: the IRQs of the 37 vblank lines count up to 0 for line 0.
scene_nmi:
    ldx #.loword(-37 * 2)
    stx line_index
    rts

; Kept short so that the two writes land in the horizontal blank of the line.
scene_irq:
    SCENE_IRQ_SAVE
    ldx line_index
    cpx #224 * 2
    bcs @skip
    stz $2121
    lda colours,x
    sta $2122
    lda colours+1,x
    sta $2122
@skip:
    lda $4211
    inx
    inx
    stx line_index
    SCENE_IRQ_RETURN

.a8
tiles:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_SOLID, 1, 1
tiles_end:
still:
    .word RGB(5, 10, 15)

; Colour 0 for line v + 1.
colours:
    .repeat 224, i
        .word C0(i)
    .endrep
