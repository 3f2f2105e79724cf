; Writes made on the last visible line. The screen goes on at brightness 8 with HDMA channel 1
; enabled (INIDISP and HDMAEN are written once then, never by the NMI handler). The V-timer IRQ
; at line 100 sets BG1VOFS to 31, turns HDMA off and moves the V-timer to line 224; the IRQ at
; line 224 of the same frame sets BG1VOFS to 39 and brightness 15, turns HDMA channel 1 on again
; and the timer IRQ off. Nothing writes those registers again, so from the frame after those two
; IRQs every frame ends with BG1VOFS 39 and INIDISP $0F, HDMA runs in every frame, and every
; picture is the same. HDMA channel 1 writes BG1HOFS: 8 from line 0, 12 from line 127 and 20 on
; line 224 (the transfer after the last drawn line), so every frame ends with BG1HOFS 20. BG1 is
; framed squares with a tall block of checks, so a move of one tile row shows.
;
; Work RAM: $0020 timer IRQs taken.
PPU_SCENE_HOOKS = 1
PPU_SCENE_OWN_WRITES = 1
.include "ppu_common.inc"
.include "ppu_squares.inc"

SNES_HEADER "PPU LAST LINE", $20, $07, $00

irqs_taken = $0020

.segment "CODE"
scene_setup:
    SQUARES_SETUP
    lda #$08
    sta brightness
    ; HDMA channel 1: mode 2 (one register written twice) to BG1HOFS.
    lda #$02
    sta $4310
    lda #$0D
    sta $4311
    ldx #.loword(hofs_table)
    stx $4312
    lda #^hofs_table
    sta $4314
    lda #$02
    sta hdma_mask
    ldx #100
    stx $4209
    lda #$A0
    sta nmitimen            ; NMI and the V-timer IRQ
    jmp ppu_show

scene_nmi:
    rts

scene_irq:
    SCENE_IRQ_SAVE
    lda $4211
    lda irqs_taken
    bne @last_line
    lda #31
    sta $210E
    stz $210E
    stz $420C               ; HDMA off
    ldx #224
    stx $4209
    bra @done
@last_line:
    lda #39
    sta $210E
    stz $210E
    lda #$0F
    sta $2100
    lda #$02
    sta $420C               ; HDMA channel 1 on
    lda #$80
    sta $4200               ; NMI only from here on
@done:
    inc irqs_taken
    SCENE_IRQ_RETURN

hofs_table:
    .byte 127, 8, 0         ; lines 0-126
    .byte 97, 12, 0         ; lines 127-223
    .byte 1, 20, 0          ; line 224
    .byte 0

    SQUARES_DATA
