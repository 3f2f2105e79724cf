; SuperFX board (map mode $20, cartridge type $13). For each run the main CPU hands the GSU the
; number of runs done in R3 and starts its program in bank 1; the GSU plots a 64 x 64 picture
; into its RAM at 4 bit planes in the 128-line layout, colour ((x ^ y) >> 2) & 15 at (x, y)
; (colours with a low nibble of 0 are transparent and leave RAM at 0), reads the pixel at (5, 9)
; back with RPIX (which also flushes its plot caches), stores R3 + 1 at RAM $2000 and stops,
; raising the main CPU's IRQ. After the first run the main CPU copies the picture to VRAM and
; turns the screen on: BG1, mode 1, the GSU's character (column cx, row cy) as VRAM character
; 1 + cx * 16 + cy at tile (cx, cy).
;
; Work RAM: $0000 = $600D after set-up, $0002 NMIs, $0004 GSU IRQs, $0014 runs done; the first
; 16 runs are logged at $0100 + 8 * i: R0 after the run (the RPIX result), the word at RAM
; $2000, R3.
.include "snes.inc"
.include "gsu.inc"
.p816
.smart

.segment "HEADER"
    .byte "KIT SUPERFX          "
    .byte $20                         ; map mode: LoROM
    .byte $13                         ; SuperFX, RAM
    .byte $07, $00, $01, $00, $00     ; ROM 128 KiB, RAM from the board rule (64 KiB), region, maker, version
    .word $FFFF, $0000

.segment "CODE"
reset:
    NATIVE_START
    ldx #$0000
clear:
    stz $00,x
    inx
    inx
    cpx #$0200
    bne clear
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
    lda #$80
    sta $2100                         ; forced blank while setting up
    lda #$01
    sta $303A                         ; SCMR: 4 planes, 128 lines; the main CPU keeps ROM and RAM
    stz $3038                         ; SCBR: the screen at RAM $0000
    stz $3037                         ; CFGR: STOP raises the IRQ
    lda #$01
    sta $3034                         ; PBR: the GSU's program is in bank 1
    lda #$01
    sta $2105                         ; mode 1
    stz $2107                         ; BG1 tile map at VRAM $0000
    lda #$01
    sta $210B                         ; BG1 characters at VRAM word $1000
    lda #$01
    sta $212C                         ; BG1 on the main screen
    stz $2121
    ldx #$0000
palette_loop:
    lda palette,x
    sta $2122
    inx
    cpx #32
    bne palette_loop
    lda #$80
    sta $2115                         ; VRAM address steps after the high byte
    stz $2116
    stz $2117
    rep #$20
    .a16
    ldy #$0000                        ; tile row
tile_row:
    ldx #$0000                        ; tile column
tile_column:
    lda #$0000
    cpy #8
    bcs tile_store
    cpx #8
    bcs tile_store
    txa
    asl a
    asl a
    asl a
    asl a
    sta $30
    tya
    sec                               ; + 1: character 0 stays blank
    adc $30
tile_store:
    sta $2118
    inx
    cpx #32
    bne tile_column
    iny
    cpy #32
    bne tile_row
    sep #$20
    .a8
    lda #$80
    sta $4200                         ; NMI on

run:
    .a8
    stz $20
    rep #$20
    .a16
    lda $14
    sta $3006                         ; R3: runs done
    sep #$20
    .a8
    lda #<gsu_program
    sta $301E
    lda #>gsu_program
    sta $301F                         ; R15 high byte: go
    cli
wait:
    lda $20                           ; the IRQ handler sets this when the GSU stopped
    beq wait
    sei
    rep #$30
    .a16
    .i16
    lda $14
    cmp #16
    bcs logged
    asl a
    asl a
    asl a
    tax
    lda $3000
    sta $0100,x
    lda f:$702000
    sta $0102,x
    lda $3006
    sta $0104,x
logged:
    lda $14
    bne shown
    ; The first picture goes to VRAM character 1 on, and the screen comes on.
    sep #$20
    .a8
    lda #$80
    sta $2115
    rep #$20
    .a16
    lda #$1010
    sta $2116
    lda #$1801                        ; one register, two bytes: $2118/$2119
    sta $4300
    lda #$0000
    sta $4302
    sep #$20
    .a8
    lda #$70
    sta $4304
    rep #$20
    .a16
    lda #$1000                        ; 128 characters of 32 bytes
    sta $4305
    sep #$20
    .a8
    lda #$01
    sta $420B
    lda #$0F
    sta $2100
    rep #$20
    .a16
shown:
    inc $14
    sep #$20
    .a8
    bra run

irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda $3031                         ; SFR high: bit 7 while the GSU's IRQ is pending; the read clears it
    bpl not_gsu
    lda #$01
    sta $20
    rep #$20
    .a16
    inc $04
not_gsu:
    rep #$20
    .a16
    pla
    rti

nmi:
    rep #$20
    inc $02
    rti

palette:
    .word $0000, $17A2, $2B64, $3F26, $52E8, $66AA, $7A6C, $0E2E
    .word $21F0, $35B2, $4974, $5D36, $70F8, $04BA, $187C, $2C3E

SNES_VECTORS reset, nmi, irq, irq, irq

; ---- The GSU's program, bank 1 ($01:8000 as the GSU sees it with PBR 1) ----
.segment "BANK1"
gsu_program:
    gcache                            ; the rest runs from the code cache
    gibt R0, 0
    gcmode                            ; POR 0: plain colours, colour 0 transparent
    giwt R2, 0                        ; y
y_loop:
    gibt R1, 0                        ; x
    gibt R12, 64
    giwt R13, x_loop
x_loop:
    gfrom R1
    gxor R2                           ; R0 = x ^ y
    glsr
    glsr
    gcolor
    gloop
    gplot                             ; delay slot: plot (R1, R2), R1 + 1
    ginc R2
    gibt R0, 64
    gfrom R2
    gcmp R0
    gbne y_loop
    gnop                              ; delay slot
    gibt R1, 5
    gibt R2, 9
    grpix                             ; R0 = the pixel at (5, 9); flushes the plot caches
    ginc R3
    gsm $2000, R3
    gstop
    gnop
