; Sound-port exchange cartridge: uploads a small SPC700 echo program through the boot program's
; port protocol, then once a frame hands the program a value on port 1 with a new counter on
; port 0 and reads back (value << 1) XOR $5A. Finally counter $FF puts the SPC700 to sleep.
;
; The upload routine sits at $01:8000 on its own, entered with D pointing at a 24-bit pointer to
; the upload stream ({u16 length, u16 address, bytes}..., then {0, entry}), so a test may serve
; that call with the direct upload instead.
;
; Results: $7E:0000 = $600D on pass, else the failing check (1 = wrong echo);
;          $7E:1000 + i = the byte returned by exchange i.
.include "snes.inc"
.include "spc_upload.inc"
.p816
.smart

SNES_HEADER "SYNC ECHO", $20, $07, $00

EXCHANGES = 300
results   = $1000
stream_pt = $0010       ; 24-bit stream pointer, read through D = $0010
kick      = $0020
count     = $0021
len       = $0022
ctr       = $0024
val       = $0025

.segment "CODE"
reset:
    NATIVE_START
    stz $0000
    stz $0002
    sep #$20
    .a8
    pha
    plb                         ; DB = 0
    lda #$00
    sta $4200                   ; no NMI: frames are found through RDNMI
    stz $2140                   ; a first port write: under the guest clock the sound unit's
                                ; time is paired with the frame's from the first write on
    rep #$20
    .a16
    lda #.loword(spc_stream)
    sta stream_pt
    sep #$20
    .a8
    lda #^spc_stream
    sta stream_pt + 2
    pea stream_pt
    pld                         ; D = pointer's address
    jsl $018000                 ; upload
    pea $0000
    pld

    ldx #$0000
    lda #$01
    sta a:ctr
exchange:
    lda $4210
    bpl exchange                ; wait for the next frame's vertical blank
    txa                         ; value = i * 7 + 3
    sta a:val
    asl a
    asl a
    asl a
    sec
    sbc a:val
    clc
    adc #$03
    sta a:val
    sta $2141
    lda a:ctr
    sta $2140
@echo:
    cmp $2140
    bne @echo
    lda $2141
    sta results,x
    lda a:val
    asl a
    eor #$5A
    cmp results,x
    bne failed
    lda a:ctr                   ; next counter: 1..64, never equal to the last
    and #$3F
    inc a
    sta a:ctr
    inx
    stx $0002
    cpx #EXCHANGES
    bne exchange

    lda #$FF                    ; stop: the program echoes it and sleeps
    sta $2140
@stop:
    cmp $2140
    bne @stop
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
forever:
    lda $2140                   ; keep polling: the budget mode's sound time comes from it
    bra forever

failed:
    .a8
    rep #$20
    .a16
    lda #$0001
    sta $0000
    bra forever

nmi:
irq:
brk_handler:
cop_handler:
    rti

; The upload stream: two bytes at $0000 (the entry address, which the boot program leaves there
; too), then the program at $0200, then the entry.
spc_stream:
    .word 2, $0000
    .byte $00, $02
    .word spc_program_end - spc_program, $0200
spc_program:
    .byte $F8, $F4          ; 0200  mov x,$F4       the boot program's last kick
    .byte $3E, $F4          ; 0202  cmp x,$F4       wait for a new counter
    .byte $F0, $FC          ; 0204  beq $0202
    .byte $F8, $F4          ; 0206  mov x,$F4
    .byte $C8, $FF          ; 0208  cmp x,#$FF
    .byte $F0, $0B          ; 020A  beq $0217       stop
    .byte $E4, $F5          ; 020C  mov a,$F5
    .byte $1C               ; 020E  asl a
    .byte $48, $5A          ; 020F  eor a,#$5A
    .byte $C4, $F5          ; 0211  mov $F5,a       the answer first,
    .byte $D8, $F4          ; 0213  mov $F4,x       then the counter's echo
    .byte $2F, $EB          ; 0215  bra $0202
    .byte $D8, $F4          ; 0217  mov $F4,x       echo the stop
    .byte $EF               ; 0219  sleep
spc_program_end:
    .word 0, $0200

; The boot-protocol upload, entered with JSL, D pointing at the stream pointer.
.segment "BANK1"
upload:
    SPC_UPLOAD
    rtl

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
