; Mode 7 as a receding floor: a 128 x 128 map of tiles in checks with a line every 16 tiles,
; turned by the 3-4-5 angle (cos 0.8, sin 0.6) and scaled per line by HDMA: channel 1 writes
; M7A and M7B, channel 2 M7C and M7D (two bytes each, every line), with scale 24 / (line - 40),
; so that rows shrink toward a horizon above line 48. Channel 3 turns the layer off above line
; 48 (TM), where channel 4 paints the backdrop as a sky ramp (CGRAM address and colour).
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 7", $20, $07, $00

HORIZON = 48

.segment "CODE"
scene_setup:
    lda #$07
    sta $2105
    stz $211A               ; M7SEL: wrap, no flips
    jsr m7_map
    ; The tiles: high bytes from word 0 (VMAIN $80: step after the high byte).
    VRAM_AT $0000, $80
    DMA0 $00, $19, tiles7, tiles7_end - tiles7
    CGRAM_COPY 0, pal, 32
    W2 $211F, 512           ; M7X: centre
    W2 $2120, 512           ; M7Y
    W2 $210D, 512 - 128     ; M7HOFS: centre at column 128
    W2 $210E, 512 - 112     ; M7VOFS: centre at line 112
    W2 $211B, $0100
    W2 $211C, 0
    W2 $211D, 0
    W2 $211E, $0100
    lda #$01
    sta $212C
    ; HDMA: channels 1 and 2 mode 3 (two registers, two bytes each), 3 mode 0, 4 mode 3.
    lda #$03
    sta $4310
    lda #$1B
    sta $4311
    ldx #.loword(ab_table)
    stx $4312
    lda #^ab_table
    sta $4314
    lda #$03
    sta $4320
    lda #$1D
    sta $4321
    ldx #.loword(cd_table)
    stx $4322
    lda #^cd_table
    sta $4324
    lda #$00
    sta $4330
    lda #$2C
    sta $4331
    ldx #.loword(tm_table)
    stx $4332
    lda #^tm_table
    sta $4334
    lda #$03
    sta $4340
    lda #$21
    sta $4341
    ldx #.loword(sky_table)
    stx $4342
    lda #^sky_table
    sta $4344
    lda #$1E
    sta hdma_mask
    jmp ppu_show

tiles7:
    TILE7 TK_SOLID, 0, 0
    TILE7 TK_CHECK, 4, 5
    TILE7 TK_FRAME, 6, 7
    TILE7 TK_SOLID, 8, 0
tiles7_end:
pal:
    .word RGB(0, 0, 0), 0, 0, 0
    .word RGB(4, 20, 4), RGB(2, 12, 2)      ; 4, 5: grass checks
    .word RGB(20, 14, 6), RGB(10, 6, 2)     ; 6, 7: dirt with a dark border
    .word RGB(31, 31, 31)                   ; 8: the lines
    .res 14, 0

; Scale for table line l (shown on line l + 1) in 8.8: 24 * 256 / (l + 1 - 40), and 0 above
; the horizon (the layer is off there anyway).
.macro M7_SCALE l
    .if (l) + 1 >= HORIZON
        m7s .set 24 * 256 / ((l) + 1 - 40)
    .else
        m7s .set 0
    .endif
.endmacro
; M7A = 0.8 s, M7B = 0.6 s; M7C = -0.6 s, M7D = 0.8 s.
.macro AB_LINE l
    M7_SCALE l
    .word m7s * 4 / 5, m7s * 3 / 5
.endmacro
.macro CD_LINE l
    M7_SCALE l
    .word .loword(-(m7s * 3 / 5)), m7s * 4 / 5
.endmacro
ab_table:
    .byte $80 | 112
    .repeat 112, i
        AB_LINE i
    .endrep
    .byte $80 | 112
    .repeat 112, i
        AB_LINE i + 112
    .endrep
    .byte 0
cd_table:
    .byte $80 | 112
    .repeat 112, i
        CD_LINE i
    .endrep
    .byte $80 | 112
    .repeat 112, i
        CD_LINE i + 112
    .endrep
    .byte 0
; Layer off for lines 1-47, on from line 48.
tm_table:
    .byte HORIZON - 1, $00, 1, $01, 0
; Colour 0 per line above the horizon: address 0 twice, then the colour's two bytes.
sky_table:
    .byte $80 | (HORIZON - 1)
    .repeat HORIZON - 1, i
        .byte 0, 0, <RGB(i / 4, i / 3 + 4, 31), >RGB(i / 4, i / 3 + 4, 31)
    .endrep
    .byte 1, 0, 0, <RGB(2, 6, 2), >RGB(2, 6, 2)
    .byte 0
