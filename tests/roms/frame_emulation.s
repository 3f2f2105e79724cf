; Emulation-mode cartridge: the program never leaves emulation mode (E = 1, 8-bit registers, the
; stack in page 1) and takes an NMI every frame and a V-timer IRQ at line 100, while its main loop
; calls a subroutine. Every interrupt pushes three bytes (PC, P) and its RTI must pull three, so
; S is $FF at the top of every pass of the main loop.
;
; Work RAM the tests read (16-bit counters, low byte first):
;   $0000  $600D once set-up is done
;   $0300  NMIs taken
;   $0302  IRQs taken (the V-timer, seen through TIMEUP)
;   $0304  BRKs taken (the shared IRQ/BRK vector with the break bit set in the pushed P)
;   $0306  main-loop passes
;   $0308  main-loop passes that found S other than $FF
;   $030A  COPs taken (one, in the set-up)
;   $030C  the NMI count the main loop last saw
.include "snes.inc"
.p816
.smart

SNES_HEADER "FRAME EMULATION", $20, $07, $00

VTIME_LINE = 100

.macro INC16 addr
    .local done
    inc addr
    bne done
    inc addr + 1
done:
.endmacro

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    ldx #$00
clear:
    stz $0300,x
    inx
    cpx #$10
    bne clear
    ; One COP in emulation mode: its handler counts it, its RTI brings S back.
    cop $00
    tsx
    cpx #$FF
    beq cop_ok
    INC16 $0308
cop_ok:
    ; V-timer IRQ at line VTIME_LINE, and NMI.
    lda #<VTIME_LINE
    sta $4209
    lda #>VTIME_LINE
    sta $420A
    lda #$A0
    sta $4200
    lda #<RESULT_PASS
    sta $0000
    lda #>RESULT_PASS
    sta $0001
    cli
main:
    tsx
    cpx #$FF
    beq s_ok
    INC16 $0308
s_ok:
    jsr work
    INC16 $0306
    lda $0300
    sta $030C
    lda $0301
    sta $030D
    bra main

; A subroutine the interrupts land in as often as in the loop itself.
work:
    ldy #$20
spin:
    dey
    bne spin
    rts

nmi:
    pha
    lda $4210
    INC16 $0300
    pla
    rti

; IRQ and BRK share $FFFE in emulation mode; the pushed P tells them apart (bit 4).
irq_brk:
    pha
    phx
    tsx
    lda $0103,x         ; P: above the two saved registers and below PC
    and #$10
    beq hardware
    INC16 $0304
    bra done
hardware:
    lda $4211
    bpl done
    INC16 $0302
done:
    plx
    pla
    rti

cop_handler:
    INC16 $030A
    rti

SNES_VECTORS reset, nmi, irq_brk, irq_brk, cop_handler
