; Desktop-program sound cartridge: uploads a small sound program through the boot program's port
; protocol; the program keys on voice 0 with a looped square wave (a 16-sample BRR period, about
; 2 kHz at pitch $1000) at full volume and then idles. The main line counts frames in $7E:0010.
.include "snes.inc"
.p816
.smart

SNES_HEADER "DESK SOUND", $20, $07, $00

stream_pt = $0020       ; 24-bit pointer to the upload stream
kick      = $0030
count     = $0031
len       = $0032

.segment "CODE"
reset:
    NATIVE_START
    stz $0010
    sep #$20
    .a8
    pha
    plb
    stz $4200
    lda #.lobyte(spc_stream)
    sta stream_pt
    lda #.hibyte(spc_stream)
    sta stream_pt + 1
    lda #^spc_stream
    sta stream_pt + 2
    jsr upload
    lda #$80
    sta $4200               ; NMI on
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
forever:
    wai
    bra forever

nmi:
    rep #$20
    .a16
    inc $0010
    sep #$20
    .a8
    lda $4210
    rti

irq:
    rti

; The boot program's protocol: wait for $BBAA, then per block the address on ports 2-3, command 1
; on port 1 and a kick on port 0; each byte on port 1 with its index on port 0, echoed back; at
; the end the entry address with command 0.
upload:
    php
    sep #$20
    .a8
    rep #$10
    .i16
    ldx #$BBAA
@ready:
    cpx $2140
    bne @ready
    ldy #$0000
    lda #$CC
    sta kick
@block:
    rep #$20
    .a16
    lda [stream_pt],y
    beq @end
    sta len
    iny
    iny
    lda [stream_pt],y
    sta $2142
    iny
    iny
    sep #$20
    .a8
    lda #$01
    sta $2141
    lda kick
    sta $2140
@kicked:
    cmp $2140
    bne @kicked
    stz count
@byte:
    lda [stream_pt],y
    sta $2141
    lda count
    sta $2140
@stored:
    cmp $2140
    bne @stored
    iny
    inc count
    rep #$20
    .a16
    dec len
    sep #$20
    .a8
    bne @byte
    lda count
    inc a
    bne :+
    inc a
:   sta kick
    bra @block
@end:
    .a16
    iny
    iny
    lda [stream_pt],y
    sta $2142
    sep #$20
    .a8
    stz $2141
    lda kick
    sta $2140
@jumped:
    cmp $2140
    bne @jumped
    plp
    rts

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
