; A self-test cartridge of the usual shape: 320 cases run as fast as the CPU allows, each
; printing its line to a BG1 text screen (Mode 0, 2-bit font), then the screen stays as it is
; while the main line polls the frame counter. Case n counts to n in decimal mode (ADC #1 with D
; set, n times) and checks the result against n's decimal digits found by repeated subtraction;
; its line is the three digits and "OK" (or "NG"), in one of four eight-tile columns of 28 rows.
; The NMI handler copies the whole 2 KiB text buffer to video RAM at every frame, as such
; cartridges do, so the picture does not change although video RAM is rewritten every frame.
;
; Work RAM: $0000 result ($600D when every case passed, else $8000 + the first failed case),
; $0002 NMIs taken, $0020 case number, $0022 decimal count, $0024-$0029 scratch,
; $002A first failure + 1 (0 none), $0800-$0FFF the text buffer (32 x 32 map entries).
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "FRAME TEXT", $20, $07, $00

CASES = 320
text = $0800

.segment "CODE"
scene_setup:
    .a8
    .i16
    stz $2105               ; mode 0
    lda #$04
    sta $2107               ; BG1 map at word $0400
    lda #$02
    sta $210B               ; BG1 tiles at word $2000
    VRAM_COPY $2000, font, font_end - font
    CGRAM_COPY 0, palette, 4
    lda #$01
    sta $212C               ; BG1 on the main screen
    rep #$30
    .a16
    ldx #$0000
@clear:
    stz text,x
    inx
    inx
    cpx #$0800
    bne @clear
    stz $20
    stz $2A
    sep #$20
    .a8
    lda $4210
    lda nmitimen
    sta $4200               ; NMI on: the screen comes on at the first frame start
    cli
    rep #$30
    .a16
@cases:
    jsr run_case
    inc $20
    lda $20
    cmp #CASES
    bne @cases
    lda $2A
    beq @pass
    dec a
    ora #$8000
    bra @verdict
@pass:
    lda #RESULT_PASS
@verdict:
    sta $0000
@idle:                      ; wait for the next frame, and again, forever
    lda $0002
@wait:
    cmp $0002
    beq @wait
    bra @idle

; One case: n in $20. A, X and Y 16-bit.
run_case:
    .a16
    .i16
    stz $22
    ldy $20
    beq @counted
@count:
    sed
    lda $22
    clc
    adc #$0001
    sta $22
    cld
    dey
    bne @count
@counted:
    ; The digits by repeated subtraction: hundreds in $24, tens in $26, ones in $28.
    lda $20
    ldx #$0000
@hund:
    cmp #100
    bcc @hund_done
    sbc #100
    inx
    bra @hund
@hund_done:
    stx $24
    ldx #$0000
@tens:
    cmp #10
    bcc @tens_done
    sbc #10
    inx
    bra @tens
@tens_done:
    sta $28
    stx $26
    lda $24
    xba
    sta $24                 ; hundreds << 8
    lda $26
    asl a
    asl a
    asl a
    asl a
    ora $28
    ora $24
    cmp $22
    beq @ok
    lda $2A
    bne @ok_known
    lda $20
    inc a
    sta $2A
@ok_known:
    lda #G_N
    ldy #G_G
    bra @print
@ok:
    lda #G_O
    ldy #G_K
@print:
    sta $24                 ; the verdict's two tiles
    sty $26
    ; Where: row n mod 28, column 8 * ((n div 28) mod 4); X = byte offset into the buffer.
    lda $20
    ldx #$0000
@rows:
    cmp #28
    bcc @rows_done
    sbc #28
    inx
    bra @rows
@rows_done:
    asl a
    asl a
    asl a
    asl a
    asl a
    asl a                   ; row * 64 bytes
    sta $28
    txa
    and #$0003
    asl a
    asl a
    asl a
    asl a                   ; column group * 16 bytes
    ora $28
    tax
    lda $22
    xba
    and #$000F
    inc a
    sta text,x              ; hundreds digit
    lda $22
    lsr a
    lsr a
    lsr a
    lsr a
    and #$000F
    inc a
    sta text+2,x            ; tens digit
    lda $22
    and #$000F
    inc a
    sta text+4,x            ; ones digit
    stz text+6,x
    lda $24
    sta text+8,x
    lda $26
    sta text+10,x
    stz text+12,x
    stz text+14,x
    rts

; The whole text buffer to the BG1 map, every frame. A 8-bit, X/Y 16-bit; X is the main line's.
scene_nmi:
    .a8
    .i16
    phx
    VRAM_AT $0400, $80
    DMA0 $01, $18, $7E0000 + text, $0800
    plx
    rts

scene_irq:
    rti

palette:
    .word RGB(2, 4, 12), RGB(31, 31, 31)

; The font: tile 0 blank, tiles 1-10 the digits, then O, K, N, G. One plane (colour 1).
G_O = 11
G_K = 12
G_N = 13
G_G = 14
.macro GLYPH r0, r1, r2, r3, r4, r5, r6, r7
    .byte r0, 0, r1, 0, r2, 0, r3, 0, r4, 0, r5, 0, r6, 0, r7, 0
.endmacro
font:
    GLYPH $00, $00, $00, $00, $00, $00, $00, $00
    GLYPH $3C, $66, $6E, $76, $66, $66, $3C, $00   ; 0
    GLYPH $18, $38, $18, $18, $18, $18, $7E, $00   ; 1
    GLYPH $3C, $66, $06, $0C, $30, $60, $7E, $00   ; 2
    GLYPH $3C, $66, $06, $1C, $06, $66, $3C, $00   ; 3
    GLYPH $0C, $1C, $3C, $6C, $7E, $0C, $0C, $00   ; 4
    GLYPH $7E, $60, $7C, $06, $06, $66, $3C, $00   ; 5
    GLYPH $3C, $60, $7C, $66, $66, $66, $3C, $00   ; 6
    GLYPH $7E, $06, $0C, $18, $30, $30, $30, $00   ; 7
    GLYPH $3C, $66, $66, $3C, $66, $66, $3C, $00   ; 8
    GLYPH $3C, $66, $66, $3E, $06, $0C, $38, $00   ; 9
    GLYPH $3C, $66, $66, $66, $66, $66, $3C, $00   ; O
    GLYPH $66, $6C, $78, $70, $78, $6C, $66, $00   ; K
    GLYPH $66, $76, $7E, $7E, $6E, $66, $66, $00   ; N
    GLYPH $3C, $66, $60, $6E, $66, $66, $3E, $00   ; G
font_end:
