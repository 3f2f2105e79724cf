; A split screen by CPU writes in the middle of the frame: the V-timer IRQ at line 100 moves
; BG1 20 pixels left and 4 up and dims the screen to brightness 7; the NMI puts both back for
; the next frame. BG1 is framed squares with a tall block of checks, so the move shows.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"
.include "ppu_squares.inc"

SNES_HEADER "PPU SPLIT", $20, $07, $00

SPLIT_LINE = 100

.segment "CODE"
scene_setup:
    SQUARES_SETUP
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

    SQUARES_DATA
