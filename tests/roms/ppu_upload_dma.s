; Upload cartridge, built twice: as is every transfer is a general DMA; with UPLOAD_BY_CPU
; defined (ppu_upload_cpu.s) the same bytes go to the same ports in the same order through CPU
; stores. Both must leave video RAM, colour RAM, object memory and the registers alike.
; Transfers: tiles as words (mode 1); map tile numbers to the low bytes only and attributes to
; the high bytes only (mode 0, VMAIN 0 and $80); a column with the 32-word step (VMAIN $81); a
; fixed-source fill; colours by mode 2 and from a table read backwards; object memory from work
; RAM; window edges by mode 4; BG1 scroll by mode 3 and map bases by mode 1; two channels in one
; start (channel order).
.include "ppu_common.inc"

.ifdef UPLOAD_BY_CPU
SNES_HEADER "PPU UPLOAD CPU", $20, $07, $00
.else
SNES_HEADER "PPU UPLOAD DMA", $20, $07, $00
.endif

OAM_WRAM = $1000            ; the object image is built here, in bank $7E

; UPLOAD ch, mode, breg, src, count, ctl: ctl $00 step up, $08 fixed, $10 step down.
.macro UPLOAD ch, mode, breg, src, count, ctl
.ifdef UPLOAD_BY_CPU
    ldx #.loword(src)
    stx $20
    lda #^(src)
    sta $22
    ldx #count
    stx $24
    lda #breg
    sta $26
    lda #mode
    sta $27
    lda #ctl
    sta $28
    jsr cpu_copy
.else
    lda #(mode) | (ctl)
    sta $4300 + (ch) * 16
    lda #breg
    sta $4301 + (ch) * 16
    ldx #.loword(src)
    stx $4302 + (ch) * 16
    lda #^(src)
    sta $4304 + (ch) * 16
    ldx #count
    stx $4305 + (ch) * 16
    lda #1 << (ch)
    sta $420B
.endif
.endmacro

.segment "CODE"
scene_setup:
    lda #$01
    sta $2105
    ; Object image in work RAM, by CPU in both builds: 8 objects in a row, the rest parked.
    ldx #0
@obj:
    txa
    asl a
    asl a
    asl a
    asl a
    adc #40
    sta f:$7E0000 + OAM_WRAM, x
    inx
    lda #100
    sta f:$7E0000 + OAM_WRAM, x
    inx
    lda #1
    sta f:$7E0000 + OAM_WRAM, x
    inx
    lda #$30
    sta f:$7E0000 + OAM_WRAM, x
    inx
    cpx #32
    bne @obj
@park:
    lda #224
    sta f:$7E0000 + OAM_WRAM, x
    inx
    cpx #512
    bne @park
@high:
    lda #0
    sta f:$7E0000 + OAM_WRAM, x
    inx
    cpx #544
    bne @high

    UPLOAD 0, 1, $07, map_bases, 2, $00         ; BG1SC, BG2SC
    lda #$22
    sta $210B
    VRAM_AT $2000, $80
    UPLOAD 1, 1, $18, tiles, tiles_end - tiles, $00
    VRAM_AT $0400, $00                            ; BG1 map: tile numbers, low bytes
    UPLOAD 2, 0, $18, map_low, 32 * 28, $00
    VRAM_AT $0400, $80                            ; BG1 map: attributes, high bytes
    UPLOAD 3, 0, $19, map_high, 32 * 28, $00
    VRAM_AT $0803, $81                            ; BG2 map: one column, 32-word steps
    UPLOAD 4, 1, $18, column, 56, $00
    VRAM_AT $0C00, $80                            ; a fill: 256 words of $A5A5
    UPLOAD 5, 1, $18, fill_byte, 512, $08
    lda #0
    sta $2121
    UPLOAD 6, 2, $22, colours, 32, $00          ; colours 0-15
    lda #16
    sta $2121
    UPLOAD 7, 0, $22, colours_end - 1, 32, $10  ; colours 16-31: the table backwards
    stz $2102
    stz $2103
    UPLOAD 0, 0, $04, $7E0000 + OAM_WRAM, 544, $00
    UPLOAD 1, 4, $26, windows, 4, $00           ; WH0-WH3
    UPLOAD 2, 3, $0D, scroll, 4, $00            ; BG1HOFS twice, BG1VOFS twice
    ; Two channels started together run in channel order: colours 32-35, then 36-39.
    lda #32
    sta $2121
.ifdef UPLOAD_BY_CPU
    UPLOAD 3, 2, $22, colours, 8, $00
    UPLOAD 4, 2, $22, colours + 8, 8, $00
.else
    lda #$02
    sta $4330
    sta $4340
    lda #$22
    sta $4331
    sta $4341
    ldx #.loword(colours)
    stx $4332
    ldx #.loword(colours + 8)
    stx $4342
    lda #^colours
    sta $4334
    sta $4344
    ldx #8
    stx $4335
    stx $4345
    lda #$18
    sta $420B
.endif
    lda #$02
    sta $2123               ; BG1 masked inside window 1 (columns 60-120) on the main screen
    lda #$01
    sta $212E
    lda #$13
    sta $212C               ; BG1, BG2, objects
    lda #$01
    sta $2101               ; objects 8x8, tiles at $2000 (tile 1: the checks)
    jmp ppu_show

.ifdef UPLOAD_BY_CPU
; The CPU path: count bytes from [$20] (24-bit) to $2100 + $26 + the mode's pattern offset,
; the source stepping by ctl ($28) as a DMA channel would.
cpu_copy:
    .a8
    .i16
    stz $29                 ; unit 0-3
@next:
    lda $27
    asl a
    asl a
    clc
    adc $29
    rep #$20
    .a16
    and #$00FF
    tax
    sep #$20
    .a8
    lda patterns, x
    clc
    adc $26
    sta $2A
    lda #$21
    sta $2B
    lda [$20]
    sta ($2A)
    lda $29
    inc a
    and #$03
    sta $29
    rep #$20
    .a16
    lda $28
    and #$0018
    beq @up
    cmp #$0010
    bne @moved
    dec $20
    bra @moved
@up:
    inc $20
@moved:
    dec $24
    sep #$20
    .a8
    bne @next
    rts
patterns:
    .byte 0, 0, 0, 0,  0, 1, 0, 1,  0, 0, 0, 0,  0, 0, 1, 1
    .byte 0, 1, 2, 3,  0, 1, 0, 1,  0, 0, 0, 0,  0, 0, 1, 1
.endif

map_bases:
    .byte $04, $08
tiles:
    TILE 4, TK_SOLID, 0, 0
    TILE 4, TK_CHECK, 1, 2
    TILE 4, TK_FRAME, 3, 4
    TILE 4, TK_DIAG, 0, 15
tiles_end:
map_low:
    .repeat 32 * 28, i
        .byte 1 + ((i / 32 + i) & 1)
    .endrep
map_high:
    .repeat 32 * 28, i
        .byte ((i / 32) / 7) << 2
    .endrep
column:
    .repeat 28, i
        .word 3 | ((i & 1) << 14)
    .endrep
fill_byte:
    .byte $A5
colours:
    .word RGB(2, 2, 8), RGB(31, 0, 0), RGB(0, 31, 0), RGB(0, 0, 31)
    .word RGB(31, 31, 0), RGB(31, 0, 31), RGB(0, 31, 31), RGB(31, 31, 31)
    .word RGB(16, 0, 0), RGB(0, 16, 0), RGB(0, 0, 16), RGB(16, 16, 0)
    .word RGB(16, 0, 16), RGB(0, 16, 16), RGB(16, 16, 16), RGB(8, 8, 8)
colours_end:
windows:
    .byte 60, 120, 140, 200
scroll:
    .byte 12, 0, 5, 0
