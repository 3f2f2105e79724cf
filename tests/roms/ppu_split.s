; A split screen by CPU writes in the middle of the frame: the V-timer IRQ at line 100 moves
; BG1 20 pixels left and 4 up and dims the screen to brightness 7; the NMI puts both back for
; the next frame. BG1 is framed squares with a tall block of checks, so the move shows.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "PPU SPLIT", $20, $07, $00

SPLIT_LINE = 100

.segment "CODE"
scene_setup:
    lda #$01
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$02
    sta $210B               ; BG1 tiles $2000
    VRAM_COPY $2000, tiles, tiles_end - tiles
    CGRAM_COPY 0, pal, 8
    RECT $0400, 0, 0, 32, 32, $0001
    RECT $0400, 4, 4, 6, 20, $0002
    lda #$01
    sta $212C
    ldx #SPLIT_LINE
    stx $4209
    lda #$A0
    sta nmitimen            ; NMI and the V-timer IRQ
    jmp ppu_show

scene_nmi:
    stz $210D
    stz $210D
    stz $210E
    stz $210E
    rts

scene_irq:
    rep #$30
    .a16
    .i16
    pha
    sep #$20
    .a8
    lda $4211
    lda #20
    sta $210D
    stz $210D
    lda #4
    sta $210E
    stz $210E
    lda #$07
    sta $2100
    rep #$20
    .a16
    pla
    rti

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_FRAME, 1, 2
    TILE 4, TK_CHECK, 3, 2
tiles_end:
pal:
    .word RGB(0, 0, 8), RGB(8, 16, 24), RGB(31, 31, 31), RGB(31, 12, 0)
