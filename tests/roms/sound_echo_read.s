; Sound RAM reads against the S-DSP's echo writes. The cartridge uploads an SPC700 program
; through the boot program's port protocol, then idles. The program sets FLG $00, ESA $00, EDL 0
; and EFB 0 (no voice keyed), so the S-DSP writes 0 to $0000-$0001 at clock 29 and to
; $0002-$0003 at clock 30 of every sample; it waits some hundred samples, then makes 64 passes
; of 65 ticks each (two samples and one tick: each pass starts one S-DSP clock later than the
; one before). A pass:
;   mov $00,#$FF; mov a,$00; mov $30+x,a     the left word: write on cycle 4, read 3 ticks later
;   mov $02,#$FF; mov a,$02; mov $70+x,a     the right word, its write 13 ticks after the left's
;   14 nops, mov y,$20, inc x, cmp x,#$40, bne
; Then it sets $0020 = $A5 and stays put.
;
; Sound RAM results: $0030 + i, $0070 + i = what pass i read from $0000 and $0002; $0020 = $A5
; when done.
.include "snes.inc"
.include "spc_upload.inc"
.p816
.smart

SNES_HEADER "SOUND ECHO READ", $20, $07, $00

stream_pt = $0010       ; 24-bit stream pointer, read through D = $0010
kick      = $0020
count     = $0021
len       = $0022

.segment "CODE"
reset:
    NATIVE_START
    stz $0000
    sep #$20
    .a8
    pha
    plb                         ; DB = 0
    lda #$00
    sta $4200                   ; no interrupts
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
    jsr upload
    pea $0000
    pld
    rep #$20
    .a16
    lda #RESULT_PASS
    sta $0000
    sep #$20
    .a8
forever:
    lda $2140                   ; keep polling the port
    bra forever

nmi:
irq:
brk_handler:
cop_handler:
    rti

; The upload stream: the program at $0200, then the entry.
spc_stream:
    .word spc_program_end - spc_program, $0200
spc_program:
    .byte $8F, $6C, $F2     ; 0200  mov $F2,#$6C
    .byte $8F, $00, $F3     ; 0203  mov $F3,#$00    FLG: out of reset, echo writes on
    .byte $8F, $6D, $F2     ; 0206  mov $F2,#$6D
    .byte $8F, $00, $F3     ; 0209  mov $F3,#$00    ESA $00
    .byte $8F, $7D, $F2     ; 020C  mov $F2,#$7D
    .byte $8F, $00, $F3     ; 020F  mov $F3,#$00    EDL 0
    .byte $8F, $0D, $F2     ; 0212  mov $F2,#$0D
    .byte $8F, $00, $F3     ; 0215  mov $F3,#$00    EFB 0
    .byte $8D, $00          ; 0218  mov y,#$00
    .byte $CD, $08          ; 021A  mov x,#$08
    .byte $FE, $FE          ; 021C  dbnz y,$021C    8 x 256 turns: the echo settles
    .byte $1D               ; 021E  dec x
    .byte $D0, $FB          ; 021F  bne $021C
    .byte $CD, $00          ; 0221  mov x,#$00
    .byte $8F, $FF, $00     ; 0223  mov $00,#$FF    5 ticks, the write on the last
    .byte $E4, $00          ; 0226  mov a,$00       3 ticks, the read on the last
    .byte $D4, $30          ; 0228  mov $30+x,a     5
    .byte $8F, $FF, $02     ; 022A  mov $02,#$FF    5
    .byte $E4, $02          ; 022D  mov a,$02       3
    .byte $D4, $70          ; 022F  mov $70+x,a     5
    .res 14, $00            ; 0231  nop x 14        28
    .byte $EB, $20          ; 023F  mov y,$20       3
    .byte $3D               ; 0241  inc x           2
    .byte $C8, $40          ; 0242  cmp x,#$40      2
    .byte $D0, $DD          ; 0244  bne $0223       4 taken: 65 ticks a pass
    .byte $8F, $A5, $20     ; 0246  mov $20,#$A5    done
    .byte $2F, $FE          ; 0249  bra $0249
spc_program_end:
    .word 0, $0200

; The boot-protocol upload, entered with D pointing at the stream pointer.
upload:
    SPC_UPLOAD
    rts

SNES_VECTORS reset, nmi, irq, brk_handler, cop_handler
