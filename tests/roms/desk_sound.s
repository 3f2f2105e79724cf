; Desktop-program sound cartridge: uploads a small sound program through the boot program's port
; protocol; the program keys on voice 0 with a looped square wave (a 16-sample BRR period, about
; 2 kHz at pitch $1000) at full volume and then idles. The main line counts frames in $7E:0010.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DESK SOUND", $20, $07, $00

.include "sound_main.inc"

spc_stream:
    .word 4, $0300
    .byte $00, $04, $00, $04            ; source 0: start and loop at $0400
    .word 9, $0400
    .byte $C3                           ; range 12, filter 0, loop, end
    .byte $66, $66, $66, $66, $AA, $AA, $AA, $AA   ; +6 and -6: well inside full scale
    .word spc_program_end - spc_program, $0200
spc_program:
    .byte $8F, $6C, $F2, $8F, $20, $F3  ; FLG: unmuted, echo writes off
    .byte $8F, $5D, $F2, $8F, $03, $F3  ; DIR = $0300
    .byte $8F, $0C, $F2, $8F, $7F, $F3  ; MVOL L
    .byte $8F, $1C, $F2, $8F, $7F, $F3  ; MVOL R
    .byte $8F, $2C, $F2, $8F, $00, $F3  ; EVOL L
    .byte $8F, $3C, $F2, $8F, $00, $F3  ; EVOL R
    .byte $8F, $4D, $F2, $8F, $00, $F3  ; EON
    .byte $8F, $3D, $F2, $8F, $00, $F3  ; NON
    .byte $8F, $2D, $F2, $8F, $00, $F3  ; PMON
    .byte $8F, $00, $F2, $8F, $7F, $F3  ; voice 0 VOL L
    .byte $8F, $01, $F2, $8F, $7F, $F3  ; voice 0 VOL R
    .byte $8F, $02, $F2, $8F, $00, $F3  ; pitch low
    .byte $8F, $03, $F2, $8F, $10, $F3  ; pitch high: $1000
    .byte $8F, $04, $F2, $8F, $00, $F3  ; source 0
    .byte $8F, $05, $F2, $8F, $00, $F3  ; ADSR off: direct gain
    .byte $8F, $07, $F2, $8F, $7F, $F3  ; gain $7F
    .byte $8F, $5C, $F2, $8F, $00, $F3  ; KOFF
    .byte $8F, $4C, $F2, $8F, $01, $F3  ; KON voice 0
    .byte $2F, $FE                      ; bra $ (idle)
spc_program_end:
    .word 0, $0200

SNES_VECTORS reset, nmi, irq, irq, irq
