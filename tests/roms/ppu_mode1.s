; Mode 1: two 4-bit layers and a 2-bit third layer with the BG3 priority bit. BG1 holds a
; 16-colour diagonal ramp across the screen with a window of flipped arrow tiles (none, H, V,
; both); BG2 checks behind it; BG3 a framed strip at the bottom, in front of everything.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 1", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$09
    sta $2105               ; mode 1, BG3 high-priority tiles in front
    lda #$04
    sta $2107               ; BG1 map $0400
    lda #$08
    sta $2108               ; BG2 map $0800
    lda #$0C
    sta $2109               ; BG3 map $0C00
    lda #$22
    sta $210B               ; BG1 and BG2 tiles at $2000
    lda #$03
    sta $210C               ; BG3 tiles at $3000
    VRAM_COPY $2000, tiles4, tiles4_end - tiles4
    VRAM_COPY $3000, tiles2, tiles2_end - tiles2
    CGRAM_COPY 0, pal_ramp, 32
    CGRAM_COPY 16, pal_check, 8
    CGRAM_COPY 32, pal_arrow, 8
    CGRAM_COPY 4, pal_text, 8      ; BG3 palette 1 (2-bit colours 4-7)
    RECT $0800, 0, 0, 32, 28, $0402          ; BG2: checks, palette 1
    RECT $0400, 0, 0, 16, 12, $0001          ; BG1: ramp in the top-left quarter
    RECT $0400, 18, 2, 3, 3, $0803           ; arrows, palette 2: as drawn
    RECT $0400, 22, 2, 3, 3, $4803           ; mirrored left-right
    RECT $0400, 18, 6, 3, 3, $8803           ; upside down
    RECT $0400, 22, 6, 3, 3, $C803           ; both
    RECT $0C00, 1, 22, 30, 5, $2401          ; BG3: framed strip, palette 1, high priority
    W2 $210D, 8                              ; BG1 8 pixels left
    lda #$07
    sta $212C
    jmp ppu_show

tiles4:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_DIAG, 0, 15
    TILE 4, TK_CHECK, 1, 2
    TILE 4, TK_ARROW, 1, 2
tiles4_end:
tiles2:
    TILE 2, TK_SOLID, 0, 0
    TILE 2, TK_FRAME, 1, 2
tiles2_end:
pal_ramp:
    .word RGB(0, 0, 8)
    .repeat 15, i
    .word RGB(2 * i + 2, 31 - 2 * i, 16)
    .endrep
pal_check:
    .word 0, RGB(12, 12, 12), RGB(6, 6, 6), 0
pal_arrow:
    .word 0, RGB(31, 31, 31), RGB(31, 0, 0), 0
pal_text:
    .word 0, RGB(0, 0, 16), RGB(31, 31, 31), 0
