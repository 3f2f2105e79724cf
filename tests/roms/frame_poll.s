; Polling loops of several shapes on the main line, one after the other, each waiting for the
; NMI handler's frame counter or for the V-timer IRQ handler's flag, while an HDMA channel
; writes the fixed colour down the screen: the loops the interpreter may count whole and a few
; it must not.
;
; Stages (the stage count in $0032 goes up by one after each):
;   B  8-bit A, direct page $0001 (not page aligned): LDA dp / CMP dp / BEQ on the NMI counter
;   C  BIT abs / BPL on the IRQ handler's flag ($0030 bit 7)
;   D  16-bit X: LDX abs / CPX abs / BEQ on the NMI counter
;   E  the NMI counter through bank $7E (work RAM that is not a volatile read): LDA long / CMP
;      long / BEQ
;   F  LDA long / AND # / BEQ, then LDA long / AND # / BNE: waiting for an odd, then an even count
;
; Work RAM: $0000 result, $0002 NMIs taken (the handler's INC $02 lands on $0003 while the
; direct page is $0001), $0030 IRQ flag, $0032 stages done, $0034 IRQs taken.
PPU_SCENE_HOOKS = 1
.include "ppu_common.inc"

SNES_HEADER "FRAME POLL", $20, $07, $00

.segment "CODE"
scene_setup:
    .a8
    .i16
    stz $2105
    lda #$02
    sta hdma_mask           ; HDMA channel 1 at every frame start
    lda #$00
    sta $4310               ; one byte to one register
    lda #$32
    sta $4311               ; COLDATA
    ldx #.loword(colours)
    stx $4312
    lda #^colours
    sta $4314
    lda #120
    sta $4209               ; V-timer at line 120
    stz $420A
    lda #$A0
    sta nmitimen            ; NMI and the V-timer IRQ
    rep #$20
    .a16
    lda #RESULT_PASS
    sta a:$0000
    stz a:$0030
    stz a:$0032
    stz a:$0034
    sep #$20
    .a8
    lda $4210
    lda $4211
    lda nmitimen
    sta $4200
    cli
stages:
    .a8
    .i16
    ; B: the counter's high byte through a direct page one byte off its page.
    pea $0001
    pld
    lda $02
@b: cmp $02
    beq @b
    pea $0000
    pld
    inc a:$0032
    ; C: the IRQ handler's flag.
    stz a:$0030
@c: bit a:$0030
    bpl @c
    inc a:$0032
    ; D: a 16-bit index compare.
    ldx a:$0002
@d: cpx a:$0002
    beq @d
    inc a:$0032
    ; E: through bank $7E.
    lda f:$7E0002
@e: cmp f:$7E0002
    beq @e
    inc a:$0032
    ; F: an odd count, then an even one.
@f1:
    lda f:$000002
    and #$01
    beq @f1
@f2:
    lda f:$000002
    and #$01
    bne @f2
    inc a:$0032
    jmp stages

scene_nmi:
    rts

scene_irq:
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda $4211
    lda #$80
    tsb a:$0030
    rep #$20
    .a16
    inc a:$0034
    pla
    rti

; The fixed colour's red in bands of 16 lines.
colours:
    .repeat 14, i
        .byte 16, $20 | (i & 15)
    .endrep
    .byte 0
