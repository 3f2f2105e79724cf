; S-DD1 board (cartridge type $43, maker $33). Each pass of the main line sends a 2 KiB block of
; character data to VRAM twice: once through a decompressing DMA from its compressed form at
; $C0:8000 + x (channel 0 enabled in $4800 and $4801) to word $0000, and once as plain ROM from
; $C1:0000 + y with $4801 set but $4800 clear, which copies the bytes as they stand, to word
; $2000. The two halves of VRAM then hold the same bytes. One pass a frame, between NMIs.
;
; Work RAM: $0000 = $600D after set-up, $0002 NMIs, $0014 passes done, $0018 $4801 read back
; after the decompressing DMA (0: its bit cleared), $001A $4801 after the plain one.
.include "snes.inc"
.include "sdd1_block.inc"
.p816
.smart

.segment "EXTHEADER"
    .byte "00", "KSD1"                ; maker code, game code
    .res 6, $00
    .byte $00, $00, $00, $00

.segment "HEADER"
    .byte "KIT SDD1             "
    .byte $32                         ; map mode
    .byte $43                         ; S-DD1, ROM and RAM
    .byte $07, $00, $01, $33, $00     ; ROM size, SRAM size, region, maker $33, version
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
    sta $2100                         ; forced blank: VRAM open at any time
    sta $4200
pass:
    lda #$80
    sta $2115                         ; word writes, increment after the high byte
    ; Decompressing DMA to word $0000.
    stz $2116
    stz $2117
    lda #$01
    sta $4300                         ; two registers, A to B
    lda #$18
    sta $4301
    rep #$20
    .a16
    lda #.loword(packed)              ; bank 1's $8000 is $C0:8000 through the S-DD1's window 0
    sta $4302
    lda #plain_end - plain            ; the decompressed size
    sta $4305
    sep #$20
    .a8
    lda #$C0
    sta $4304
    lda #$01
    sta $4800
    sta $4801
    sta $420B
    lda $4801
    sta $18
    ; Plain DMA to word $2000: bank 2 is $C1:0000.
    stz $2116
    lda #$20
    sta $2117
    rep #$20
    .a16
    lda #.loword(plain) & $7FFF
    sta $4302
    lda #plain_end - plain
    sta $4305
    sep #$20
    .a8
    lda #$C1
    sta $4304
    stz $4800
    lda #$01
    sta $4801
    sta $420B
    lda $4801
    sta $1A
    stz $4801
    rep #$20
    .a16
    inc $14
    sep #$20
    .a8
    lda $02                           ; one pass a frame: wait for the next NMI
next_frame:
    cmp $02
    beq next_frame
    jmp pass

irq:
    rti

nmi:
    rep #$20
    inc $02
    rti

.segment "BANK1"
    SDD1_PACKED

.segment "BANK2"
    SDD1_PLAIN

SNES_VECTORS reset, nmi, irq, irq, irq
