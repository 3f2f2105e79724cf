; The NMI routine's sound-command queue steps for ports 0-2 as 65816 code, gathered into one
; routine at $80:C000 (entered by JSR). Per port n: a pending command (DP $6D+n) waits until the
; sound program echoes it on APUIO n, then the read index (DP $69+n) moves on modulo 64 and the
; port and the pending byte go back to 0; with nothing pending the ring byte at $1400+64n+index
; is taken (a 0 slot is not). The peer program for the runs sits at $81:9000 in the upload
; format (length, address, bytes; then a 0 length and the start address).
.include "snes.inc"
.p816
.smart

SNES_HEADER "KERNEL SOUND", $30, $07, $00

.segment "CODE"
.org $8000
reset:
    bra reset

SNES_VECTORS reset, reset, reset, reset, reset

.segment "AT_C000"
.org $C000
queue_steps:
.repeat 3, n
.scope
    lda $6D+n
    beq fetch
    cmp $2140+n
    bne done
    lda $69+n
    inc a
    and #$3F
    sta $69+n
    lda #$00
    sta $6D+n
    sta $2140+n
    bra done
fetch:
    ldx $69+n
    lda $1400+64*n,x
    beq done
    stz $1400+64*n,x
    sta $6D+n
    sta $2140+n
done:
.endscope
.endrepeat
    rts

.segment "BANK1"
.org $8000
.res $9000 - *, $FF
; $0300: MOV $F4,#$00; loop: MOV A,$F5; MOV $F5,A; MOV A,$F6; MOV $F6,A; BRA loop
; Port 0 stays silent (always 0); ports 1 and 2 echo what the CPU writes.
peer_program:
    .byte $0D, $00, $00, $03
    .byte $8F, $00, $F4, $E4, $F5, $C4, $F5, $E4, $F6, $C4, $F6, $2F, $F6
    .byte $00, $00, $00, $03
