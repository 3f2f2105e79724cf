; The game's two copies of its 16 x 16 multiply at their own addresses: $80:B98E (factors DP $00
; and $02, product DP $04-$07, ends with RTL) and $80:B9FA (factors DP $60 and $62, product DP
; $64-$67, ends with RTS). Each waits for the console's 8 x 8 multiplier by a JSR to the delay
; routine at $80:BA66, so the four return addresses each copy pushes are the game's own. The
; carry out of the third product byte is dropped, as the game's bytes do.
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL ARITHMETIC", $30, $07, $00

.macro MUL16 f1, f2, r
    lda f1
    sta $4202
    lda f2
    sta $4203
    jsr $BA66
    lda $4216
    sta r
    lda $4217
    sta r+1
    lda f1
    sta $4202
    lda f2+1
    sta $4203
    jsr $BA66
    lda r+1
    clc
    adc $4216
    sta r+1
    lda $4217
    adc #$00
    sta r+2
    lda f1+1
    sta $4202
    lda f2
    sta $4203
    jsr $BA66
    lda r+1
    clc
    adc $4216
    sta r+1
    lda r+2
    adc $4217
    sta r+2
    lda f1+1
    sta $4202
    lda f2+1
    sta $4203
    jsr $BA66
    lda r+2
    clc
    adc $4216
    sta r+2
    lda $4217
    adc #$00
    sta r+3
.endmacro

.segment "CODE"
.org $8000
reset:
    bra reset
.res $B98E - *, $FF
mul16_00:
    MUL16 $00, $02, $04
    rtl
mul16_60:
    MUL16 $60, $62, $64
    rts
delay:
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    rts

.assert mul16_60 = $B9FA, error, "second copy must start at $B9FA"
.assert delay = $BA66, error, "delay routine must sit at $BA66"

SNES_VECTORS reset, reset, reset, reset, reset
