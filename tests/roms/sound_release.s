; Sound cartridge that keys voices and releases them into silence: uploads a sound program
; through the boot program's port protocol, which loops over a sequence of phases: two voices
; (a looped square, one on direct gain and one on ADSR) keyed with the echo on and writing its
; feedback into sound RAM; both released; their pitches set to 0 while the echo still feeds back;
; echo writes switched off with the echo buffer still heard; the output muted. Each phase lasts
; one to three frames (a delay loop of the sound program). The main line counts frames in
; $7E:0010.
.include "snes.inc"
.p816
.smart

SNES_HEADER "SOUND RELEASE", $20, $07, $00

SPC_ORG   = $2000       ; where the sound program runs

; Writes an S-DSP register: mov $F2,#reg; mov $F3,#value.
.macro DSPW reg, value
    .byte $8F, reg, $F2, $8F, value, $F3
.endmacro
; Waits about n x 1,540 sound-unit cycles: mov x,#n; call delay.
.macro WAIT n
    .byte $CD, n, $3F
    .word SPC_ORG + (delay - spc_program)
.endmacro

.include "sound_main.inc"

spc_stream:
    .word 4, $0300
    .byte $00, $04, $00, $04            ; source 0: start and loop at $0400
    .word 9, $0400
    .byte $C3                           ; range 12, filter 0, loop, end
    .byte $66, $66, $66, $66, $AA, $AA, $AA, $AA
    .word spc_program_end - spc_program, SPC_ORG
spc_program:
    DSPW $6C, $20                       ; FLG: unmuted, echo writes off while setting up
    DSPW $5D, $03                       ; DIR = $0300
    DSPW $0C, $7F                       ; MVOL
    DSPW $1C, $7F
    DSPW $2C, $30                       ; EVOL
    DSPW $3C, $D0
    DSPW $0D, $50                       ; EFB
    DSPW $0F, $40                       ; FIR tap 0
    DSPW $7F, $20                       ; FIR tap 7
    DSPW $6D, $10                       ; ESA = $1000
    DSPW $7D, $01                       ; EDL 1: 2 KiB
    DSPW $4D, $03                       ; EON: voices 0 and 1
    DSPW $3D, $00                       ; NON
    DSPW $2D, $00                       ; PMON
    DSPW $00, $7F                       ; voice 0: volume, source 0, direct gain $7F
    DSPW $01, $7F
    DSPW $04, $00
    DSPW $05, $00
    DSPW $07, $7F
    DSPW $10, $50                       ; voice 1: volume, source 0, ADSR (fast attack, sustain 7)
    DSPW $11, $50
    DSPW $14, $00
    DSPW $15, $8F
    DSPW $16, $E0
again:
    DSPW $6C, $00                       ; echo writes on, unmuted
    DSPW $02, $00                       ; voice 0 pitch $1000
    DSPW $03, $10
    DSPW $12, $00                       ; voice 1 pitch $0800
    DSPW $13, $08
    DSPW $5C, $00                       ; KOFF none
    DSPW $4C, $03                       ; KON voices 0 and 1
    WAIT 30
    DSPW $5C, $03                       ; both released
    WAIT 11
    DSPW $02, $00                       ; pitches 0: silent, the echo still feeding back
    DSPW $03, $00
    DSPW $12, $00
    DSPW $13, $00
    WAIT 33
    DSPW $6C, $20                       ; echo writes off: the echo buffer still heard
    WAIT 33
    DSPW $6C, $60                       ; muted
    WAIT 33
    .byte $5F                           ; jmp again
    .word SPC_ORG + (again - spc_program)
delay:
    .byte $8D, $00                      ; mov y,#0
@inner:
    .byte $FE                           ; dbnz y,@inner
    .byte <(@inner - (* + 1))
    .byte $1D                           ; dec x
    .byte $D0                           ; bne delay
    .byte <(delay - (* + 1))
    .byte $6F                           ; ret
spc_program_end:
    .word 0, SPC_ORG

SNES_VECTORS reset, nmi, irq, irq, irq
