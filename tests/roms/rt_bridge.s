; Interpreter-bridge cartridge: subroutines reached by JSR and JSL, one with an inline word
; after its call, one that drops its return address and so returns to its caller's caller,
; and a long loop that calls a subroutine on every pass (long enough to cross many slice
; deadlines). The runtime tests run it in the interpreter alone and with native stand-ins for
; the subroutines, and compare the work RAM and registers at the end.
;
; Fixed addresses the tests read:
;   $00:8000  reset entry (JMP start)
;   $00:8003  done: BRA to itself once the result word is written
;   $00:8005  routine table: add_words, inline_word, outer, inner, long_loop, step (16-bit each),
;             then far_mul (24-bit), then wrapper and dropper (16-bit each)
.include "snes.inc"
.p816
.smart

SNES_HEADER "RT BRIDGE", $20, $07, $00

.segment "CODE"
entry:
    jmp start
done:
    bra done
table:
    .addr add_words, inline_word, outer, inner, long_loop, step
    .faraddr far_mul
    .addr wrapper, dropper

start:
    NATIVE_START
    stz $0000
    lda #$1111
    sta $0010
    lda #$0222
    sta $0012
    jsr add_words           ; $0010 = $1333
    jsl far_mul             ; $0014 = 5 x $0010
    jsr inline_word         ; $0016 = the word that follows the call
    .word $1234
    jsr outer               ; $001A = $BEEF; outer's own tail never runs
    jsr long_loop           ; $0018 = 1 + 2 + ... + 3000 (mod $10000)
    jsr wrapper             ; $001E = $CAFE; dropper returns straight here

    lda $0010
    cmp #$1333
    bne fail1
    lda $0014
    cmp #$5FFF
    bne fail2
    lda $0016
    cmp #$1234
    bne fail3
    lda $001A
    cmp #$BEEF
    bne fail4
    lda $001C
    bne fail5
    lda $0018
    cmp #$AFFC
    bne fail6
    lda $0020
    cmp #3001
    bne fail7
    lda $001E
    cmp #$CAFE
    bne fail8
    lda #RESULT_PASS
    sta $0000
    jmp done
fail8:
    lda #8
    bra fail
fail1:
    lda #1
    bra fail
fail2:
    lda #2
    bra fail
fail3:
    lda #3
    bra fail
fail4:
    lda #4
    bra fail
fail5:
    lda #5
    bra fail
fail6:
    lda #6
    bra fail
fail7:
    lda #7
fail:
    sta $0000
    jmp done

add_words:
    lda $0010
    clc
    adc $0012
    sta $0010
    rts

; The word after the JSR is data: read it through the pushed return address, then step the
; return address over it.
inline_word:
    lda $01,s
    tax
    lda $0001,x
    sta $0016
    txa
    clc
    adc #$0002
    sta $01,s
    rts

outer:
    jsr inner
    lda #$DEAD              ; never reached: inner returns to outer's caller
    sta $001C
    rts

inner:
    pla                     ; drop the return address into outer
    lda #$BEEF
    sta $001A
    rts

; wrapper has no native form in the tests; dropper does, and its return leaves the native code
; the interpreter bounced into for the interpreter's own caller.
wrapper:
    jsr dropper
    lda #$DEAD              ; never reached
    sta $001C
    rts

dropper:
    pla                     ; drop the return address into wrapper
    lda #$CAFE
    sta $001E
    rts

long_loop:
    ldx #3000
    ldy #$0001
    sty $0020
    lda #$0000
@loop:
    clc
    adc $0020
    jsr step
    dex
    bne @loop
    sta $0018
    rts

step:
    inc $0020
    rts

nmi:
irq:
brk_handler:
cop_handler:
    rti

SNES_VECTORS entry, nmi, irq, brk_handler, cop_handler

.segment "BANK1": far
far_mul:
    lda #$0000
    ldy #$0005
@loop:
    clc
    adc $0010
    dey
    bne @loop
    sta $0014
    rtl
