; Mode 7 without HDMA: the map seen from above at a quarter of its size (M7A = M7D = 4.0),
; mirrored left to right (M7SEL bit 0), with everything outside the map transparent (M7SEL
; $80): the map's left edge lands at column 239 and its top at line 16, so a 16-pixel band on
; the right and one at the top show the backdrop. EXTBG is on and only BG2 is shown: each
; pixel's bit 7 is its priority, the line tiles have it set. A 32x32 priority-0 object (red)
; passes behind the high-priority lines and in front of the checks.
.include "ppu_common.inc"

SNES_HEADER "PPU MODE 7 EXTBG", $20, $07, $00

.segment "CODE"
scene_setup:
    lda #$07
    sta $2105
    lda #$81
    sta $211A               ; outside the map transparent, mirrored left to right
    lda #$40
    sta $2133               ; EXTBG
    jsr m7_map
    VRAM_AT $0000, $80
    DMA0 $00, $19, tiles7, tiles7_end - tiles7
    ; Object tiles at $4000: 64 tiles of colour 15 from one fixed byte.
    VRAM_AT $4000, $80
    DMA0 $09, $18, ff_byte, 2048
    CGRAM_COPY 0, pal, 32
    CGRAM_COPY 128 + 15, red, 2
    W2 $211F, 0             ; centre at the map's corner
    W2 $2120, 0
    W2 $210D, $1FF0         ; M7HOFS -16
    W2 $210E, $1FF0         ; M7VOFS -16
    W2 $211B, $0400
    W2 $211C, 0
    W2 $211D, 0
    W2 $211E, $0400
    lda #$22
    sta $2101               ; objects 8x8 and 32x32, tiles at $4000
    stz $2102
    stz $2103
    DMA0 $00, $04, oam_image, 544
    lda #$12
    sta $212C               ; BG2 and objects
    jmp ppu_show

ff_byte:
    .byte $FF
red:
    .word RGB(31, 0, 0)
tiles7:
    TILE7 TK_SOLID, 0, 0
    TILE7 TK_CHECK, 4, 5
    TILE7 TK_FRAME, 6, 7
    TILE7 TK_SOLID, $88, 0                  ; colour 8, priority bit set
tiles7_end:
pal:
    .word RGB(0, 0, 12), 0, 0, 0
    .word RGB(4, 20, 4), RGB(2, 12, 2)
    .word RGB(20, 14, 6), RGB(10, 6, 2)
    .word RGB(31, 31, 31)
    .res 14, 0
oam_image:
    .byte 60, 50, 0, $00                     ; object 0: 32x32 at (60, 50), priority 0
    .repeat 127
        .byte 0, 224, 0, 0
    .endrep
    .byte $02
    .res 31, 0
