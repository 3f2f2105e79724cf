; Work-RAM routine cartridge: copies a five-byte routine to $7E:2000, calls it with JSL, rewrites
; its immediate operand, calls it again from a second site, checks what each call stored and then
; waits in a loop.
;
;   $7E:0000  result word: $600D when both calls stored what the routine held at the time
;   $7E:0010  the byte the routine stores ($11 after the first call, $22 after the second)
;   $7E:0012  the byte the first call stored
.include "snes.inc"
.p816
.smart

SNES_HEADER "RT RAM ROUTINE", $20, $07, $00

.segment "CODE"
reset:
    NATIVE_START
    stz $0000
    sep #$20
    .a8
    ldx #$0000
copy:
    lda f:routine,x
    sta f:$7E2000,x
    inx
    cpx #routine_end - routine
    bne copy
    jsl $7E2000             ; first site: stores $11
    lda $0010
    sta $0012
    lda #$22
    sta f:$7E2001           ; rewrite the routine's operand between the calls
    jsl $7E2000             ; second site: stores $22
    lda $0012
    cmp #$11
    bne fail1
    lda $0010
    cmp #$22
    bne fail2
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    bra done
fail1:
    rep #$20
    lda #1
    sta $0000
    bra done
fail2:
    rep #$20
    lda #2
    sta $0000
done:
    bra done

; Copied to work RAM; 8-bit A.
routine:
    .a8
    lda #$11
    sta $0010
    rtl
routine_end:

nmi:
irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
