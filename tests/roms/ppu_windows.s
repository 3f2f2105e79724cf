; Windows moved line by line by HDMA: window 1's edges come from a table (a diamond centred on
; the screen) on channel 1, two registers per line. BG1 (a ramp) is masked inside window 1;
; BG2 (checks, behind) is masked where exactly one of window 1 and window 2 (columns 40-89)
; covers it, so the backdrop shows in the diamond's middle band only outside columns 40-89.
; Channel 2 bends BG1 sideways in a triangle wave (BG1HOFS, two writes per line) through an
; indirect table: each entry names the block of scroll values its lines read in turn.
.include "ppu_common.inc"

SNES_HEADER "PPU WINDOWS", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$01
    sta $2105
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$22
    sta $210B
    VRAM_COPY $2000, tiles, tiles_end - tiles
    CGRAM_COPY 0, pal, 64
    RECT $0400, 0, 0, 32, 28, $0001          ; BG1: ramp
    RECT $0800, 0, 0, 32, 28, $0402          ; BG2: checks, palette 1
    lda #40
    sta $2128               ; window 2 left
    lda #89
    sta $2129               ; window 2 right
    lda #$A2
    sta $2123               ; BG1: window 1; BG2: windows 1 and 2
    lda #$08
    sta $212A               ; BG2: exclusive or
    lda #$03
    sta $212C
    sta $212E               ; windows mask both on the main screen
    ; HDMA channel 1: mode 1 (WH0, WH1), table in ROM.
    lda #$01
    sta $4310
    lda #$26
    sta $4311
    ldx #.loword(diamond)
    stx $4312
    lda #^diamond
    sta $4314
    ; HDMA channel 2: indirect, mode 2 (BG1HOFS twice), data in this bank.
    lda #$42
    sta $4320
    lda #$0D
    sta $4321
    ldx #.loword(wave_table)
    stx $4322
    lda #^wave_table
    sta $4324
    lda #^wave
    sta $4327
    lda #$06
    sta hdma_mask
    jmp ppu_show

tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DIAG, 0, 15
    TILE 4, TK_CHECK, 1, 2
tiles_end:
pal:
    .word RGB(31, 31, 31)
    .repeat 15, i
        .word RGB(31 - 2 * i, 2 * i, 8)
    .endrep
    .word 0, RGB(0, 10, 20), RGB(0, 4, 12)
    .res 26, 0
; Line l (0-223, shown on screen line l + 1): half width 100 - |l - 112|; none below 0.
.macro DIAMOND_LINE l
    .if (l) < 112
        half .set 100 - (112 - (l))
    .else
        half .set 100 - ((l) - 112)
    .endif
    .if half >= 0
        .byte 128 - half, 128 + half
    .else
        .byte 255, 0
    .endif
.endmacro
diamond:
    .byte $80 | 112
    .repeat 112, i
        DIAMOND_LINE i
    .endrep
    .byte $80 | 112
    .repeat 112, i
        DIAMOND_LINE i + 112
    .endrep
    .byte 0
; Indirect entries: 112 lines from the first half of the wave, 112 from the second.
wave_table:
    .byte $80 | 112
    .word .loword(wave)
    .byte $80 | 112
    .word .loword(wave + 224)
    .byte 0
; Horizontal scroll per line: a triangle wave of 0-7 pixels, 16 lines long.
wave:
    .repeat 224, i
        .if (i & 15) < 8
            .word i & 7
        .else
            .word 7 - (i & 7)
        .endif
    .endrep
