; A game-shaped image: the title's own routines of the main road rebuilt byte for byte at their
; addresses (each block head checked with .assert), with our own code around them so that the
; image boots, runs frames with NMIs and calls them the way the title does.
;
; Rebuilt from the title: the NMI handler at $80:8256, the NMI video upload at $80:83D2, the DMA start at $80:824E, the script
; command dispatcher at $80:F850 with its handler table at $80:F6DF-$F714, and the vector stubs
; at $80:FFA0-$FFAC.
; From the slow-ROM half of bank $00 (the same bytes, linked here at their FastROM addresses): the
; veneers $B2D6, $B431 and $B7EC, the scaled product $B912, the scale tables $B91E with their
; index tables at $82:9DB3 and $82:9FB3, the multiply $B9FA with its wait $BA66, and the race
; timer display $C5B0 with its tables at $C470 and $C4AC. Their callees $B2DE, $B435 and
; $81:C1AE are logging stand-ins (STANDIN below). And the after-end handler at $9E9F, whose
; callees $9F76, $9FB6 and $9FE1 jump to stand-ins.
; The boot set-up at $82:805F is rebuilt too, with our callees $82:8180 (blank, HDMA off),
; $82:8232 (zero fill by DMA) and $82:811D (HDMA channels 6 and 7 set, not enabled).
; Ours: the reset code at $80:8000 (its JSL $82:805F at $80:805B), the frame loop on $0817, $80:8535 (marks, RTL), $80:B88F
; (acknowledge, RTI), the 26 script handlers (each stores Y, twice its command number, for slot
; X at dp $C0,X and returns) and a recognisable block in bank $9B.
;
; Work RAM the frame loop and the tests use:
;   $0817       frame-sync byte: the NMI raises it, the frame loop waits for it and clears it
;   $0818-0819  frames run by the frame loop
;   $0820       the next script command number
;   $00C0-00CF  twice the last command number dispatched for each of the eight slots
;   $0821       runs of $80:8535
;   $1E00-1E1F  a block the reset code fills
.include "snes.inc"
.p816
.smart

SNES_HEADER "VORTLE SHAPE", $30, $0A, $00

; A stand-in for a routine that another part of the program provides: it logs its call and
; returns with every register and flag as it found them, so that a translated body and the
; interpreter meet the same callee whatever has been written for it since. The log at $7F:8000:
; the next entry's offset (word), then entries of 32 bytes from $7F:8010, a ring of 64: the
; stand-in's address, S at entry, the three bytes above S, direct page $00-$04 and $0E-$11,
; then X, Y and A. Byte $7F:8002 with bit 0 set: return with M and X from its bits 5 and 4. Byte
; $7F:8003 not 0: drop that many bytes above S first (its own return bytes and its callers'), so
; that the return goes further out. $7F:8004-$8005 is scratch. A stand-in made with `carry`
; returns the carry from bit 0 of byte $7F:8006.
.macro STANDIN addr, ret, carry
    php
    rep #$30
    .a16
    .i16
    pha
    phx
    phy
    phb
    lda f:$7F8000
    and #$07E0
    tax
    lda #.loword(addr)
    sta f:$7F8010,x
    tsc
    clc
    adc #8
    sta f:$7F8012,x
    lda 9,s
    sta f:$7F8014,x
    lda 11,s
    sta f:$7F8016,x
    lda $00
    sta f:$7F8017,x
    lda $02
    sta f:$7F8019,x
    lda $04
    sta f:$7F801B,x
    lda $0E
    sta f:$7F801C,x
    lda $10
    sta f:$7F801E,x
    lda 4,s
    sta f:$7F8020,x
    lda 2,s
    sta f:$7F8022,x
    lda 6,s
    sta f:$7F8024,x
    txa
    clc
    adc #32
    sta f:$7F8000
    lda f:$7F8003
    and #$00FF
    beq :+
    sta f:$7F8004
    tsc
    clc
    adc #8
    tax
    adc f:$7F8004
    tay
    lda #7
    mvp $00,$00
    tsc
    clc
    adc f:$7F8004
    tcs
:   lda f:$7F8002
    and #$0001
    beq :+
    sep #$20
    .a8
    lda 8,s
    and #$CF
    sta 8,s
    lda f:$7F8002
    and #$30
    ora 8,s
    sta 8,s
    rep #$20
    .a16
:
.ifnblank carry
    ; The carry on return from byte $0A06.
    sep #$20
    .a8
    lda 8,s
    and #$FE
    sta 8,s
    lda f:$7F8006
    and #$01
    ora 8,s
    sta 8,s
    rep #$20
    .a16
.endif
    plb
    ply
    plx
    pla
    plp
    ret
.endmacro

; ---------------------------------------------------------------- bank $80
.segment "CODE"
.org $808000
reset:
    sei
    clc
    xce
    rep #$30
    .a16
    .i16
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    sep #$30
    .a8
    .i8
    lda #$80
    pha
    plb                 ; DB = $80: absolute operands reach work RAM and the I/O registers
    lda #$01
    sta $420D           ; FastROM
    lda #$80
    sta $2115           ; VRAM address steps after the high byte
    .res $80805B - *, $EA
    .assert * = $80805B, error, "the boot set-up call lies at $80:805B"
    jsl $82805F         ; boot set-up, with 8-bit A and index registers
    stz $0817
    stz $0818
    stz $0819
    stz $0820
    ldx #$1F
@fill:
    txa
    sta $1E00,x         ; the block the NMI uploads
    dex
    bpl @fill
    lda #$80
    sta $4200           ; NMI on
    cli

; The frame loop: wait for the NMI's frame-sync byte, clear it, then the frame's work.
frame_loop:
    lda $0817
    beq frame_loop
    stz $0817
    rep #$20
    .a16
    inc $0818
    sep #$20
    .a8
    ; one script command for each slot, n running through 0-26 in turn
    ldx #7
@slot:
    lda $0820
    phx
    jsr $F850
    plx
    lda $0820
    inc a
    cmp #27
    bcc @keep
    lda #0
@keep:
    sta $0820
    dex
    bpl @slot
    ; the upload's inputs change from frame to frame: tiles on odd frames (slot 2 from $FF00,
    ; slot 3 from address 0), the $5A00 block, the palette and the chosen-address block by bits
    ; 1, 2 and 3 of the frame count; the palette and sprite copies take the count
    lda $0818
    sta $1C00
    sta $1600
    lda #$9B
    sta $1550
    sta $1551
    sta $1552
    sta $1553
    rep #$20
    .a16
    lda $0818
    and #$0001
    beq @tiles
    lda #$8000
@tiles:
    sta $1E12
    lda #$8100
    sta $1E14
    lda #$FF00
    sta $1E16
    stz $1E18
    lda $0818
    and #$0002
    beq @block
    lda #$8400
@block:
    sta a:$0086
    lda $0818
    and #$0004
    sta $1915
    lda $0818
    and #$0008
    sta $1E0C
    lda #$6000
    sta $1E10
    lda #$8800
    sta $1E0A
    sep #$20
    .a8
    jmp .loword(frame_loop)

; DMA channel start: source address A (16-bit), source bank X, channel mask Y, D at the channel.
    .res $80824E - *, $FF
    .assert * = $80824E, error, "DMA start at $80:824E"
dma_start:
    .a16
    .i8
    sta $02
    stx $04
    sty $420B
    rts
    .assert * = $808256, error, "NMI handler at $80:8256"

; The NMI handler: the vertical IRQ line, the NMI acknowledged, blank and HDMA off; unless the
; frame loop is behind, the two uploads and the scroll registers; then the interrupt enables,
; brightness, layers, windows, colour math and HDMA from their copies, the four sound mailboxes,
; and the NMI counted in $0817.
nmi_handler:
    .a8
    .i8
    sei
    rep #$30
    .a16
    .i16
    pha
    phx
    phy
    phd
    phb
    lda #$0000
    tcd
    phk
    plb
    lda a:$0096
    .assert * = $808267, error, "the branch at $8267"
    beq @line6
    .assert * = $808269, error, "block $8269"
    lda #$00AC
    bra @line
    .assert * = $80826E, error, "block $826E"
@line6:
    lda #$0006
    .assert * = $808271, error, "block $8271"
@line:
    sta $4209
    sep #$30
    .a8
    .i8
    lda $4210
    lda #$80
    sta $2100
    stz $420C
    lda $0817
    beq @uploads
    .assert * = $808286, error, "block $8286"
    jmp $82E9
    .assert * = $808289, error, "block $8289"
@uploads:
    jsr $83D2
    .assert * = $80828C, error, "block $828C"
    jsl $808535
    .assert * = $808290, error, "block $8290"
    lda $94
    beq @bg1_plain
    .assert * = $808294, error, "block $8294"
    lda $9A
    sta $210D
    lda $90
    sta $210D
    lda $9E
    sta $210E
    lda $9F
    sta $210E
    bra @bg23
    .assert * = $8082AA, error, "block $82AA"
@bg1_plain:
    lda $9A
    sta $210D
    lda $90
    sta $210D
    lda $9B
    sta $210E
    lda $90
    and #$02
    lsr a
    sta $210E
    .assert * = $8082C1, error, "block $82C1"
@bg23:
    lda $A0
    sta $210F
    lda $A1
    sta $210F
    lda $A2
    sta $2110
    lda $A3
    sta $2110
    lda $A4
    sta $2111
    lda $A5
    sta $2111
    lda $A6
    sta $2112
    lda $A7
    sta $2112
    .assert * = $8082E9, error, "block $82E9"
    lda $95
    bne @timer
    .assert * = $8082ED, error, "block $82ED"
    lda $96
    bne @timer
    .assert * = $8082F1, error, "block $82F1"
    lda #$81
    sta $4200
    sta $190E
    lda $1903
    sta $2100
    bra @screen
    .assert * = $808301, error, "block $8301"
@timer:
    lda #$B1
    sta $4200
    sta $190E
    lda $1903
    sta $2100
    .assert * = $80830F, error, "block $830F"
@screen:
    lda $1905
    sta $212C
    lda $1906
    sta $212D
    lda $190F
    sta $420C
    lda $190A
    sta $212E
    lda $190B
    sta $212F
    lda $190C
    sta $2130
    lda $190D
    sta $2131
    sep #$30
    lda $6D
    .assert * = $80833D, error, "the branch at $833D"
    beq @fetch0
    .assert * = $80833F, error, "compare"
@cmp0:
    cmp $2140
    bne @head1
    .assert * = $808344, error, "acknowledge"
@ack0:
    lda $69
    inc a
    and #$3F
    sta $69
    lda #$00
    bra @send0
    .assert * = $80834F, error, "fetch"
@fetch0:
    ldx $69
    lda $1400,x
    beq @head1
    .assert * = $808356, error, "clear"
@clear0:
    stz $1400,x
    .assert * = $808359, error, "send"
@send0:
    sta $6D
    sta $2140
    .assert * = $80835E, error, "mailbox 1 head"
@head1:
    lda $6E
    beq @fetch1
    .assert * = $808362, error, "compare"
@cmp1:
    cmp $2141
    bne @head2
    .assert * = $808367, error, "acknowledge"
@ack1:
    lda $6A
    inc a
    and #$3F
    sta $6A
    lda #$00
    bra @send1
    .assert * = $808372, error, "fetch"
@fetch1:
    ldx $6A
    lda $1440,x
    beq @head2
    .assert * = $808379, error, "clear"
@clear1:
    stz $1440,x
    .assert * = $80837C, error, "send"
@send1:
    sta $6E
    sta $2141
    .assert * = $808381, error, "mailbox 2 head"
@head2:
    lda $6F
    beq @fetch2
    .assert * = $808385, error, "compare"
@cmp2:
    cmp $2142
    bne @head3
    .assert * = $80838A, error, "acknowledge"
@ack2:
    lda $6B
    inc a
    and #$3F
    sta $6B
    lda #$00
    bra @send2
    .assert * = $808395, error, "fetch"
@fetch2:
    ldx $6B
    lda $1480,x
    beq @head3
    .assert * = $80839C, error, "clear"
@clear2:
    stz $1480,x
    .assert * = $80839F, error, "send"
@send2:
    sta $6F
    sta $2142
    .assert * = $8083A4, error, "mailbox 3 head"
@head3:
    lda $70
    beq @fetch3
    .assert * = $8083A8, error, "mailbox 3 compare"
    cmp $2143
    bne @head3
    .assert * = $8083AD, error, "mailbox 3 acknowledge"
    lda $6C
    inc a
    and #$3F
    sta $6C
    lda #$00
    bra @send3
    .assert * = $8083B8, error, "mailbox 3 fetch"
@fetch3:
    ldx $6C
    lda $14C0,x
    beq @done
    .assert * = $8083BF, error, "mailbox 3 clear"
    stz $14C0,x
    .assert * = $8083C2, error, "mailbox 3 send"
@send3:
    sta $70
    sta $2143
    .assert * = $8083C7, error, "block $83C7"
@done:
    inc $0817
    rep #$30
    .a16
    .i16
    plb
    pld
    ply
    plx
    pla
    rti

; The NMI video upload: tile slots, the $5A00 block, the palette, the chosen-address block and
; the sprite table, through DMA channel 0 with the direct page on its registers.
    .res $8083D2 - *, $FF
    .assert * = $8083D2, error, "upload at $80:83D2"
upload:
    .a8
    .i8
    phd
    lda #$43
    xba
    lda #$00
    tcd
    rep #$10
    .i16
    lda #$80
    sta $2115
    ldy #$1801
    sty $00
    rep #$20
    .a16
    sep #$10
    .i8
    lda $1E12
    .assert * = $8083EC, error, "the branch at $83EC"
    bne @slots
    .assert * = $8083EE, error, "block $83EE"
    jmp $849D
@slots:
    .assert * = $8083F1, error, "tile slot first block"
    lda #$2000
    sta $2116
    lda #$0100
    sta $05
    lda $1E12
    ldx $1550
    ldy #$01
    jsr $824E
    .assert * = $808407, error, "tile slot second block"
    lda #$2100
    sta $2116
    lda #$0100
    sta $05
    lda $1E12
    clc
    adc #$0200
    jsr $824E
    .assert * = $80841C, error, "tile slot first block"
    lda #$2080
    sta $2116
    lda #$0100
    sta $05
    lda $1E14
    ldx $1551
    ldy #$01
    jsr $824E
    .assert * = $808432, error, "tile slot second block"
    lda #$2180
    sta $2116
    lda #$0100
    sta $05
    lda $1E14
    clc
    adc #$0200
    jsr $824E
    .assert * = $808447, error, "tile slot first block"
    lda #$2200
    sta $2116
    lda #$0100
    sta $05
    lda $1E16
    ldx $1552
    ldy #$01
    jsr $824E
    .assert * = $80845D, error, "tile slot second block"
    lda #$2300
    sta $2116
    lda #$0100
    sta $05
    lda $1E16
    clc
    adc #$0200
    jsr $824E
    .assert * = $808472, error, "tile slot first block"
    lda #$2280
    sta $2116
    lda #$0100
    sta $05
    lda $1E18
    ldx $1553
    ldy #$01
    jsr $824E
    .assert * = $808488, error, "tile slot second block"
    lda #$2380
    sta $2116
    lda #$0100
    sta $05
    lda $1E18
    clc
    adc #$0200
    jsr $824E
    .assert * = $80849D, error, "block $849D"
@after_slots:
    rep #$20
    sep #$10
    lda a:$0086
    beq @no_5a00
    .assert * = $8084A6, error, "block $84A6"
    lda #$5A00
    sta $2116
    lda #$0200
    sta $05
    lda a:$0086
    ldx #$9B
    ldy #$01
    jsr $824E
    .assert * = $8084BB, error, "block $84BB"
@no_5a00:
    rep #$10
    .i16
    sep #$20
    .a8
    lda $1915
    beq @no_palette
    .assert * = $8084C4, error, "palette block $84C4"
    stz $2121
    ldx #$2200
    stx $00
    ldx #$1C00
    stx $02
    lda #$00
    sta $04
    ldx #$0200
    stx $05
    lda #$01
    sta $420B
    stz $1915
    .assert * = $8084E2, error, "block $84E2"
@no_palette:
    lda $1E0C
    beq @sprites
    .assert * = $8084E7, error, "block $84E7"
    rep #$20
    .a16
    sep #$10
    .i8
    lda $1E10
    beq @sprites
    .assert * = $8084F0, error, "block $84F0"
    ldy #$80
    sty $2115
    lda #$1801
    sta $00
    lda $1E10
    sta $2116
    lda #$0200
    sta $05
    lda $1E0A
    ldx #$9B
    ldy #$01
    jsr $824E
    .assert * = $80850F, error, "block $850F"
@sprites:
    rep #$20
    .a16
    sep #$10
    .i8
    .assert * = $808513, error, "block $8513"
    stz $2102
    lda #$0400
    sta $00
    lda #$1600
    sta $02
    stz $04
    lda #$0220
    sta $05
    ldy #$01
    sty $420B
    lda #$1801
    sta $00
    sep #$30
    .a8
    .i8
    pld
    .assert * = $808534, error, "the return at $8534"
    rts

; Marks its run and returns.
    .res $808535 - *, $FF
    .assert * = $808535, error, "$80:8535"
.ifdef VORTLE_FRAME
.include "frame_queue_flush.inc"
    .res $808700 - *, $FF
    STANDIN $B912, rts
    .res $808800 - *, $FF
    STANDIN $B91E, rts
.else
    .a8
    inc $0821
    rtl
.endif

; Game mode $12's handler, after the end: the fade step, the scroll of the picture on BG3, the
; second fade-in at $0700, the stop at $0780 and the wait, Start to the credits exit at $9F17.
; Its callees $9F76, $9FB6 and $9FE1 jump to logging stand-ins placed further on.
    .res $809E9F - *, $FF
    .assert * = $809E9F, error, "after-end handler at $9E9F"
    .a8
    .i8
    jsr $9FE1
    .assert * = $809EA2, error, "block $9EA2"
    lda $88
    beq @scroll
    .assert * = $809EA6, error, "block $9EA6"
    dec $88
    dec a
    lsr a
    lsr a
    lsr a
    lsr a
    sta $00
    lda #$0F
    sec
    sbc $00
    sta $1903
    lda #$09
    sta $1C00
    stz $1C01
    inc $1915
    lda #$FF
    sta $0880
    .assert * = $809EC7, error, "block $9EC7"
@scroll:
    lda $63
    and #$03
    bne @wide
    .assert * = $809ECD, error, "block $9ECD"
    jsr $9F76
    .assert * = $809ED0, error, "block $9ED0"
    jsr $9FB6
    .assert * = $809ED3, error, "block $9ED3"
    rep #$20
    .a16
    inc $A6
    lda $A6
    lda $A6
    cmp #$0700
    bne @wide
    .assert * = $809EE0, error, "block $9EE0"
    sep #$20
    .a8
    stz $190F
    lda #$FF
    sta $88
    lda #$05
    sta $1905
    stz $1903
    .assert * = $809EF1, error, "block $9EF1"
@wide:
    rep #$20
    .a16
    .assert * = $809EF3, error, "block $9EF3"
    lda $C1
    bne @held
    .assert * = $809EF7, error, "block $9EF7"
    lda $A6
    cmp #$0780
    bmi @rows
    .assert * = $809EFE, error, "block $9EFE"
    bcc @rows
    .assert * = $809F00, error, "block $9F00"
    inc $C1
    lda #$01C0
    sta $8A
    .assert * = $809F07, error, "block $9F07"
@held:
    lda #$0780
    sta $A6
    lda $8A
    bne @wait
    .assert * = $809F10, error, "block $9F10"
    lda $21
    and #$0010
    beq @done
    .assert * = $809F17, error, "the credits exit at $9F17"
    ; The credits exit's own code is the port's; here a jump to a logging stand-in.
    jmp .loword(standin_9F17)
    .res $809F3E - *, $DB
@wait:
    dec $8A
    .assert * = $809F40, error, "block $9F40"
@done:
    sep #$20
    .a8
    rts
    .assert * = $809F43, error, "block $9F43"
@rows:
    .a16
    lda $A6
    and #$FFF8
    asl a
    asl a
    asl a
    clc
    adc #$4B00
    sta $02
    sep #$20
    .a8
    lda #$7E
    sta $04
    rep #$20
    .a16
    lda #$0220
    sta $10
    lda a:$00A6
    clc
    adc #$00E0
    and #$01F8
    asl a
    asl a
    clc
    adc #$3000
    sta $00
    sep #$20
    .a8
    jsr $B435
    .assert * = $809F75, error, "block $9F75"
    rts
    .assert * = $809F76, error, "$9F76"
    jmp .loword(standin_9F76)
    .res $809FB6 - *, $FF
    jmp .loword(standin_9FB6)
    .res $809FE1 - *, $FF
    jmp .loword(standin_9FE1)

; Callees of the mode $0C handler, reached by a jump to their stand-ins.
    .res $80AB34 - *, $FF
    jmp .loword(standin_AB34)
    .res $80ABC7 - *, $FF
    jmp .loword(standin_ABC7)
    .res $80AF3F - *, $FF
    jmp .loword(standin_AF3F)

; Long-call veneers of two near routines: JSR, then RTL.
    .res $80B2D6 - *, $FF
    .assert * = $80B2D6, error, "veneer at $B2D6"
    jsr $B2DE
    .assert * = $80B2D9, error, "block $B2D9"
    rtl
    .res $80B2DE - *, $FF
    STANDIN $B2DE, rts
    .res $80B431 - *, $FF
    .assert * = $80B431, error, "veneer at $B431"
    jsr $B435
    .assert * = $80B434, error, "block $B434"
    rtl
    STANDIN $B435, rts

; The bank-$81 call veneer: JSL, then RTS.
    .res $80B7EC - *, $FF
    .assert * = $80B7EC, error, "veneer at $B7EC"
    jsl $81C1AE
    .assert * = $80B7F0, error, "block $B7F0"
    rts

; IRQ handler: acknowledge, return.
    .res $80B88F - *, $FF
    .assert * = $80B88F, error, "IRQ handler at $80:B88F"
irq_handler:
.ifdef VORTLE_FRAME
.include "frame_irq_handler.inc"
.else
    sep #$20
    lda $4211
    rti
.endif

; The scaled product: A times the direct-page word $60, bits 8-23.
    .res $80B912 - *, $FF
    .assert * = $80B912, error, "product at $B912"
    .a16
    .i16
    sta $62
    sep #$20
    .a8
    jsr $B9FA
    .assert * = $80B919, error, "block $B919"
    rep #$20
    .a16
    lda $65
    rts
; The scale tables: fractions of $009C at $1B68-$1B6E of the direct page, then two tables of 256
; words picked by the index bytes at $82:9DB3 and $82:9FB3.
    .assert * = $80B91E, error, "tables at $B91E"
    .a8
    .i8
    rep #$30
    .a16
    .i16
    lda a:$009C
    sta $60
    sta $6A
    lda #$00C0
    jsr $B912
    .assert * = $80B92D, error, "block $B92D"
    sta $68
    ldx a:$009E
    ldy #$0000
    .assert * = $80B935, error, "loop $B935"
@first:
    lda f:$829DB3,x
    phy
    and #$00FF
    tay
    lda $1B68,y
    ply
    sta $1000,y
    inx
    iny
    iny
    cpy #$0200
    bcc @first
    .assert * = $80B94D, error, "block $B94D"
    lda #$0060
    jsr $B912
    .assert * = $80B953, error, "block $B953"
    sta $68
    lda #$0080
    jsr $B912
    .assert * = $80B95B, error, "block $B95B"
    sta $6A
    lda #$00B0
    jsr $B912
    .assert * = $80B963, error, "block $B963"
    sta $6C
    lda #$00E0
    jsr $B912
    .assert * = $80B96B, error, "block $B96B"
    sta $6E
    ldx a:$00A2
    ldy #$0000
    .assert * = $80B973, error, "loop $B973"
@second:
    lda f:$829FB3,x
    phy
    and #$00FF
    tay
    lda $1B68,y
    ply
    sta $1200,y
    inx
    iny
    iny
    cpy #$0200
    bcc @second
    .assert * = $80B98B, error, "block $B98B"
    sep #$30
    .a8
    .i8
    rts

; The multiply: word $60 times word $62 by four byte products of the console's multiplier.
    .res $80B9FA - *, $FF
    .assert * = $80B9FA, error, "multiply at $B9FA"
    .a8
    .i16
    lda $60
    sta $4202
    lda $62
    sta $4203
    jsr $BA66
    .assert * = $80BA07, error, "block $BA07"
    lda $4216
    sta $64
    lda $4217
    sta $65
    lda $60
    sta $4202
    lda $63
    sta $4203
    jsr $BA66
    .assert * = $80BA1E, error, "block $BA1E"
    lda $4216
    clc
    adc $65
    sta $65
    lda $4217
    adc #$00
    sta $66
    lda $61
    sta $4202
    lda $62
    sta $4203
    jsr $BA66
    .assert * = $80BA3A, error, "block $BA3A"
    lda $4216
    clc
    adc $65
    sta $65
    lda $4217
    adc $66
    sta $66
    lda $61
    sta $4202
    lda $63
    sta $4203
    jsr $BA66
    .assert * = $80BA56, error, "block $BA56"
    lda $4216
    clc
    adc $66
    sta $66
    lda $4217
    adc #$00
    sta $67
    rts
    .assert * = $80BA66, error, "the wait at $BA66"
    .repeat 8
    nop
    .endrepeat
    rts

    .res $80BB3A - *, $FF
    jmp .loword(standin_BB3A)
    .res $80BCBD - *, $FF
    jmp .loword(standin_BCBD)
    .res $80C057 - *, $FF
    jmp .loword(standin_C057)
    .res $80C19B - *, $FF
    jmp .loword(standin_C19B)
    .res $80C1F3 - *, $FF
    jmp .loword(standin_C1F3)
    .res $80C290 - *, $FF
    jmp .loword(standin_C290)

; The timer tables: frames to hundredths, round(100n / 60); then the two digits of 0-99, tens in
; the low byte.
    .res $80C470 - *, $FF
    .assert * = $80C470, error, "hundredths at $C470"
.repeat 60, n
    .byte (10 * n + 3) / 6
.endrepeat
    .assert * = $80C4AC, error, "digits at $C4AC"
.repeat 100, n
    .byte n / 10, n .mod 10
.endrepeat

; The race timer display: minutes, seconds and hundredths as a two-row tile record at $03CF,
; then on to the record queue at $B2DE.
    .res $80C5B0 - *, $FF
    .assert * = $80C5B0, error, "timer at $C5B0"
    .a8
    rep #$20
    .a16
    lda #$03CF
    sta $02
    ldx $03B0
    lda $C470,x
    asl a
    tax
    lda $C4AC,x
    sta $03D5
    lda $03AF
    asl a
    tax
    lda $C4AC,x
    sta $03D2
    sep #$20
    .a8
    lda $03AE
    sta $03D0
    lda #$27
    sta $03CF
    rep #$20
    .a16
    lda $03D0
    and #$00FF
    ora #$4700
    sta $03D0
    ora #$FF10
    sta $03D7
    lda $03D2
    ora #$1010
    sta $03D9
    lda $03D4
    and #$FF00
    ora #$0048
    sta $03D4
    ora #$10FF
    sta $03DB
    sep #$20
    .a8
    lda $03D6
    ora #$10
    sta $03DD
    .assert * = $80C616, error, "the jump at $C616"
    jmp $B2DE
    .res $80C74F - *, $FF
    jmp .loword(standin_C74F)
    .res $80C776 - *, $FF
    jmp .loword(standin_C776)
; The ordered pass over the eight objects: JSR $CE1F, LDX #$07, on into the loop at $CA98. With
; 16-bit index registers LDX #$8607 takes $CA98's first byte and the rest decodes otherwise.
    .res $80CA93 - *, $FF
    .assert * = $80CA93, error, "object pass at $CA93"
    jsr $CE1F
    .byte $A2, $07
    .assert * = $80CA98, error, "loop at $CA98"
    .byte $86, $0D, $BD, $C7, $BA, $85, $04, $AD, $E0, $0C, $0A, $0A, $1D, $50, $09, $A8
    .byte $BD, $50, $09, $AA, $BD, $DE, $01, $F0, $21, $BD, $D7, $BA, $85, $0B, $AD, $E0
    .byte $0C, $F0, $14, $A5, $76, $C9, $03, $D0, $0E, $E0, $00, $D0, $0A, $A5, $63, $29
    .byte $02, $D0, $04, $A9, $05, $85, $0B, $20, $E5, $CA, $E0, $00, $D0, $09, $A5, $A8
    .byte $C9, $16, $D0, $03, $20, $13, $D0, $A6, $0D, $CA, $10, $B4
    .assert * = $80CAE4, error, "the return at $CAE4"
    rts
    jmp .loword(standin_CAE5)
    .res $80CE1F - *, $FF
    jmp .loword(standin_CE1F)
    .res $80CE5D - *, $FF
    jmp .loword(standin_CE5D)

; The after-end handler's callees, reached by a jump from their own addresses.
    .res $80E000 - *, $FF
standin_AB34:
    STANDIN $AB34, rts
standin_ABC7:
    STANDIN $ABC7, rts
standin_AF3F:
    STANDIN $AF3F, rts
standin_BB3A:
    STANDIN $BB3A, rts
standin_BCBD:
    STANDIN $BCBD, rts
standin_C057:
    STANDIN $C057, rts
standin_C19B:
    STANDIN $C19B, rts
standin_C1F3:
    STANDIN $C1F3, rts
standin_C290:
    STANDIN $C290, rts
standin_C74F:
    STANDIN $C74F, rts
standin_C776:
    STANDIN $C776, rts
standin_CAE5:
    STANDIN $CAE5, rts
standin_CE1F:
    STANDIN $CE1F, rts
standin_CE5D:
    STANDIN $CE5D, rts
standin_F32D:
    STANDIN $F32D, rts
standin_F330:
    STANDIN $F330, rts, carry
standin_F3DD:
    STANDIN $F3DD, rts
standin_F755:
    STANDIN $F755, rts
standin_F786:
    STANDIN $F786, rts
standin_F92F:
    STANDIN $F92F, rts
standin_FBF5:
    STANDIN $FBF5, rts
standin_FC5F:
    STANDIN $FC5F, rts
standin_FD7E:
    STANDIN $FD7E, rts
standin_9F17:
    STANDIN $9F17, rts
standin_9F76:
    STANDIN $9F76, rts
standin_9FB6:
    STANDIN $9FB6, rts
standin_9FE1:
    STANDIN $9FE1, rts

; Game mode $0C's handler, the demonstration race: the riders' bytes at DP $2C-$33 set to $FF, the
; input playback $F330 (carry: the demonstration is over), the rider loop and the race steps,
; then the closing steps. Its callees jump to logging stand-ins.
    .assert * < $80F2D2, error, "the stand-ins run into the mode $0C handler"
    .res $80F2D2 - *, $FF
    .a8
    .i8
    jsr $AB34
    .assert * = $80F2D5, error, "block $F2D5"
    ldx #$07
    lda #$FF
    .assert * = $80F2D9, error, "block $F2D9"
@marks:
    sta $2C,x
    dex
    bpl @marks
    .assert * = $80F2DE, error, "block $F2DE"
    jsr $F330
    .assert * = $80F2E1, error, "block $F2E1"
    bcs @closing
    .assert * = $80F2E3, error, "block $F2E3"
    ldx #$07
    .assert * = $80F2E5, error, "block $F2E5"
@riders:
    jsr $C057
    .assert * = $80F2E8, error, "block $F2E8"
    jsr $C74F
    .assert * = $80F2EB, error, "block $F2EB"
    dex
    bpl @riders
    .assert * = $80F2EE, error, "block $F2EE"
    jsr $BB3A
    jsr $F786
    jsr $FBF5
    jsr $C19B
    jsr $C776
    jsr $C1F3
    jsr $ABC7
    jsr $FC5F
    jsr $F92F
    jsr $FD7E
    .assert * = $80F30C, error, "block $F30C"
    jsl $818A4D
    .assert * = $80F310, error, "block $F310"
    jsr $CA93
    jsr $CE5D
    jsr $BCBD
    .assert * = $80F319, error, "block $F319"
@closing:
    jsr $C290
    jsr $F32D
    jsr $F755
    jsr $AF3F
    jsr $F3DD
    .assert * = $80F328, error, "block $F328"
    jsl $819538
    .assert * = $80F32C, error, "block $F32C"
    rts
    .res $80F32D - *, $FF
    jmp .loword(standin_F32D)
    .res $80F330 - *, $FF
    jmp .loword(standin_F330)
    .res $80F3DD - *, $FF
    jmp .loword(standin_F3DD)

; The script command handler table: 27 words, entries 4 and 25 the same handler.
    .res $80F6DF - *, $FF
    .assert * = $80F6DF, error, "handler table at $80:F6DF"
script_table:
    .word $FC53, $FB53, $F95B, $F969, $F940, $F952, $FC03, $F90C, $FDDE, $F9A5
    .word $F9D0, $FB9A, $FBAE, $FC35, $F9F5, $F9FE, $FBA9, $FA0E, $FB25, $FB58
    .word $FBA4, $FC41, $FB60, $FA40, $FAB7, $F940, $F97A
    .assert * = $80F715, error, "the table ends at $80:F714"
    ; what follows the table: the words the dispatcher reads for numbers past it. Command 27
    ; and the reads at $F7DD (Y = $FE), $F7DF (Y = $100) and $F8E3 (Y = $204) reach the
    ; unlisted routine at $F900; command 28 reaches command 0's handler.
    .word $F900, $FC53
    .res $80F755 - *, $FF
    jmp .loword(standin_F755)
    .res $80F786 - *, $FF
    jmp .loword(standin_F786)
    .res $80F7DD - *, $FF
    .word $F900, $F900

; The script command dispatcher.
    .res $80F850 - *, $FF
    .assert * = $80F850, error, "dispatcher at $80:F850"
script_dispatch:
    .a8
    .i8
    asl a
    tay
    lda $F6DF,y
    sta $00
    lda $F6E0,y
    sta $01
    jmp ($0000)
    .res $80F8E3 - *, $FF
    .word $F900

; Not a handler of the table: reached only by the words past it.
    .res $80F900 - *, $FF
    sty $E0,x
    rts

; A handler: Y (twice its command number) to dp $C0,X (X the slot), RTS. Handlers lie as
; close as five bytes apart, and these bytes decode alike at every width.
.macro HANDLER addr, n
    .res addr - *, $FF
    .assert * = addr, error, "script handler"
    sty $C0,x
    rts
.endmacro
    ; in address order
    HANDLER $80F90C, 7
    .res $80F92F - *, $FF
    jmp .loword(standin_F92F)
    HANDLER $80F940, 4
    HANDLER $80F952, 5
    HANDLER $80F95B, 2
    HANDLER $80F969, 3
    HANDLER $80F97A, 26
    HANDLER $80F9A5, 9
    HANDLER $80F9D0, 10
    HANDLER $80F9F5, 14
    HANDLER $80F9FE, 15
    HANDLER $80FA0E, 17
    HANDLER $80FA40, 23
    HANDLER $80FAB7, 24
    HANDLER $80FB25, 18
    HANDLER $80FB53, 1
    HANDLER $80FB58, 19
    HANDLER $80FB60, 22
    HANDLER $80FB9A, 11
    HANDLER $80FBA4, 20
    HANDLER $80FBA9, 16
    HANDLER $80FBAE, 12
    .res $80FBF5 - *, $FF
    jmp .loword(standin_FBF5)
    HANDLER $80FC03, 6
    HANDLER $80FC35, 13
    HANDLER $80FC41, 21
    HANDLER $80FC53, 0
    .res $80FC5F - *, $FF
    jmp .loword(standin_FC5F)
    .res $80FD7E - *, $FF
    jmp .loword(standin_FD7E)
    HANDLER $80FDDE, 8

; The vector stubs: an RTI for COP, BRK and ABORT (and the emulation-mode NMI), then one long
; jump each for the NMI, the reset and the IRQ.
.segment "STUBS"
.org $80FFA0
stub_rti:
    rti
    .assert * = $80FFA1, error, "NMI stub at $FFA1"
    jml $808256
    .assert * = $80FFA5, error, "reset stub at $FFA5"
    jml $808000
    .assert * = $80FFA9, error, "IRQ stub at $FFA9"
    jml $80B88F

.segment "VECTORS"
    .word $0000, $0000          ; $FFE0
    .word $FFA0                 ; $FFE4 native COP
    .word $FFA0                 ; $FFE6 native BRK
    .word $FFA0                 ; $FFE8 native ABORT
    .word $FFA1                 ; $FFEA native NMI
    .word $0000                 ; $FFEC
    .word $FFA9                 ; $FFEE native IRQ
    .word $0000, $0000          ; $FFF0
    .word $FFA0                 ; $FFF4 emulation COP
    .word $0000                 ; $FFF6
    .word $FFA0                 ; $FFF8 emulation ABORT
    .word $FFA0                 ; $FFFA emulation NMI
    .word $FFA5                 ; $FFFC RESET
    .word $FFA9                 ; $FFFE emulation IRQ and BRK

; ---------------------------------------------------------------- bank $81
.segment "BANK81"
.org $818000
    .res $818A4D - *, $FF
    STANDIN $8A4D, rtl
    .res $819538 - *, $FF
    STANDIN $9538, rtl
    .res $81C1AE - *, $FF
    STANDIN $C1AE, rtl

; ---------------------------------------------------------------- bank $82
.segment "BANK82"
.org $828000
zero_byte:
    .byte $00
hdma_table:
    .byte $01, $00, $00

; Boot set-up: blank, clear work RAM by DMA in three ranges (all but $7E:1E80-$1FFF, where the
; stack lies, and $7F:FFE0-$FFFF), the transfer list's position word, the picture registers
; through a direct page at $2100 with their shadows, the shadow block at $1907-$1914, HDMA off,
; then HDMA channels 6 and 7 set up.
    .res $82805F - *, $FF
    .assert * = $82805F, error, "boot set-up at $82:805F"
boot_setup:
    .a8
    .i8
    jsl $828180
    .assert * = $828063, error, "block $8063"
    rep #$20
    .a16
    lda #$E000
    sta $00
    lda #$2000
    ldy #$7E
    jsl $828232
    .assert * = $828073, error, "block $8073"
    lda #$FFE0
    sta $00
    lda #$0000
    ldy #$7F
    jsl $828232
    .assert * = $828081, error, "block $8081"
    lda #$1E80
    sta $00
    lda #$0000
    ldy #$00
    jsl $828232
    .assert * = $82808F, error, "block $808F"
    rep #$20
    lda #$0002
    sta f:$7F0000
    phd
    lda #$2100
    tcd
    sep #$20
    .a8
    lda #$01
    sta $01
    lda #$09
    sta $05
    sta $1904
    stz $06
    lda #$01
    sta $07
    sta $1900
    lda #$09
    sta $08
    stz $0A
    lda #$19
    sta $09
    lda #$44
    sta $0B
    lda #$01
    sta $0C
    lda #$16
    sta $2C
    sta $1905
    stz $2D
    stz $2E
    stz $2F
    stz $23
    stz $24
    stz $25
    stz $30
    stz $31
    lda #$E0
    sta $32
    stz $33
    stz $1907
    stz $1908
    stz $1909
    stz $190A
    stz $190B
    stz $190C
    stz $190D
    stz $190F
    stz $1910
    stz $1911
    lda #$20
    sta $1912
    lda #$40
    sta $1913
    lda #$80
    sta $1914
    stz $420C
    stz $190F
    .assert * = $828115, error, "the call to $82:811D at $82:8115"
    jsl $82811D
    .assert * = $828119, error, "block $8119"
    pld
    sep #$20
    rtl
    .assert * = $82811D, error, "$82:811D"

; HDMA channels 6 and 7: one register each, the same small table, not enabled.
hdma_setup:
    .a8
    .i8
    lda #$00
    sta $4360
    sta $4370
    lda #$0D
    sta $4361
    lda #$0E
    sta $4371
    lda #<hdma_table
    sta $4362
    sta $4372
    lda #>hdma_table
    sta $4363
    sta $4373
    lda #^hdma_table
    sta $4364
    sta $4374
    rtl

; Blank the screen, HDMA off.
    .res $828180 - *, $FF
    .assert * = $828180, error, "$82:8180"
.ifdef VORTLE_FRAME
.include "frame_forced_blank.inc"
.else
    .a8
    lda #$80
    sta $2100
    stz $420C
    rtl
.endif

; Stand-in for the fixed VRAM fill: words $0000-$0FFF to $00FC and $1800-$1FFF to $00FF, the low
; and the high bytes each by a fixed-source DMA on channel 0; widths, D and DB as they were.
.macro fill_pass vmain, vaddr, breg, src, size
    sep #$20
    .a8
    lda #vmain
    sta f:$002115
    rep #$20
    .a16
    lda #vaddr
    sta f:$002116
    lda #($08 | (breg << 8))
    sta f:$004300
    lda #.loword(src)
    sta f:$004302
    sep #$20
    .a8
    lda #^src
    sta f:$004304
    rep #$20
    .a16
    lda #size
    sta f:$004305
    sep #$20
    .a8
    lda #$01
    sta f:$00420B
.endmacro
    .res $82818F - *, $FF
    .assert * = $82818F, error, "$82:818F"
    jmp .loword(fill_vram)

; Zero fill by DMA channel 0: dp $00 bytes (0: 65,536) at bank Y, address A, from a fixed zero
; byte to the work-RAM port. Entered with 16-bit A and 8-bit index registers.
    .res $828232 - *, $FF
    .assert * = $828232, error, "$82:8232"
.ifdef VORTLE_FRAME
.include "frame_wram_fill.inc"
.else
    .a16
    .i8
    sta $2181
    sty $2183
    lda $00
    sta $4305
    lda #$8008
    sta $4300           ; fixed source, one register: $2180
    lda #.loword(zero_byte)
    sta $4302
    ldy #^zero_byte
    sty $4304
    ldy #$01
    sty $420B
    rtl
.endif
    .a8

; ---------------------------------------------------------------- bank $82: graphics sets
; Sound program upload: set X from the three tables before it sent through the sound ports in
; the boot program's protocol, block by block, then the start address. Rebuilt at its blocks'
; addresses; with a 16-bit accumulator its first bytes read LDA #$8DFF, RTI.
    .res $82857E - *, $FF
    .assert * = $82857E, error, "$82:857E"
    .byte $00, $00, $00, $00, $00, $00, $00
    .byte $80, $D8, $80, $B0, $D8, $80, $80
    .byte $9E, $9C, $9D, $9D, $9D, $98, $9C
    .assert * = $828593, error, "$82:8593"
    .a8
    .i8
    lda #$FF
    sta $2140
    lda f:$82857E,x
    sta $00
    lda f:$828585,x
    sta $01
    lda f:$82858C,x
    sta $02
    stz $1978
    phb
    lda #$00
    pha
    plb
    php
    rep #$30
    .a16
    .i16
    ldy #$0000
    lda #$BBAA
@ready:
    .assert * = $8285BB, error, "block $85BB"
    cmp $2140
    bne @ready
    .assert * = $8285C0, error, "block $85C0"
    sep #$20
    .a8
    lda #$CC
    bra @header
@first:
    .assert * = $8285C6, error, "block $85C6"
    lda [$00],y
    iny
    xba
    lda #$00
    bra @send
@next:
    .assert * = $8285CE, error, "block $85CE"
    xba
    lda [$00],y
    iny
    cpy #$8000
    bne @swap
    .assert * = $8285D7, error, "block $85D7"
    ldy #$0000
    inc $02
@swap:
    .assert * = $8285DC, error, "block $85DC"
    xba
@echo:
    .assert * = $8285DD, error, "block $85DD"
    cmp $2140
    bne @echo
    .assert * = $8285E2, error, "block $85E2"
    inc a
@send:
    .assert * = $8285E3, error, "block $85E3"
    rep #$20
    .a16
    sta $2140
    sep #$20
    .a8
    dex
    bne @next
@last:
    .assert * = $8285ED, error, "block $85ED"
    cmp $2140
    bne @last
@kick:
    .assert * = $8285F2, error, "block $85F2"
    adc #$03
    beq @kick
@header:
    .assert * = $8285F6, error, "block $85F6"
    pha
    rep #$20
    .a16
    lda [$00],y
    iny
    iny
    tax
    lda [$00],y
    iny
    iny
    sta $2142
    sep #$20
    .a8
    cpx #$0001
    lda #$00
    rol a
    sta $2141
    adc #$7F
    pla
    sta $2140
@kicked:
    .assert * = $828616, error, "block $8616"
    cmp $2140
    bne @kicked
    .assert * = $82861B, error, "block $861B"
    bvs @first
    .assert * = $82861D, error, "block $861D"
    stz $2140
    stz $2141
    stz $2142
    stz $2143
    plp
    plb
    .assert * = $82862B, error, "RTL at $82:862B"
    rtl
    .a8
    .i8

; The fixed VRAM fill's passes (entered from $82:818F).
fill_vram:
    php
    fill_pass $00, $0000, $18, fill_tile, $1000
    fill_pass $80, $0000, $19, fill_zero, $1000
    fill_pass $00, $1800, $18, fill_blank, $0800
    fill_pass $80, $1800, $19, fill_zero, $0800
    plp
    rtl
    .a8
    .i8
fill_tile:
    .byte $FC
fill_blank:
    .byte $FF
fill_zero:
    .byte $00

; Set expansion: $8BD8 expands set A into the palette buffer at $00:1C00, $8BFE into $7E:4000,
; both through the decoder from $8C27 on ($8BD8 joins $8BFE's tail at $8C22). Rebuilt at the
; addresses of the routine's blocks, with the two stream readers after it.
    .res $828BD8 - *, $FF
    .assert * = $828BD8, error, "$82:8BD8"
    .a8
    .i8
    asl a
    clc
    adc $00
    tay
    lda $96A9,y
    sta $08
    lda $96AA,y
    sta $09
    lda $96AB,y
    sta $0A
    lda #$00
    sta $00
    lda #$1C
    sta $01
    lda #$00
    sta $02
    bra expand_wide
    .assert * = $828BFA, error, "block $8BFA"
expand_end:
    sep #$10
    .i8
    nop                 ; the one byte the block's 11 cycles leave unnamed
    .assert * = $828BFD, error, "RTS at $82:8BFD"
    rts
    .assert * = $828BFE, error, "$82:8BFE"
    rep #$30
    .a16
    .i16
    asl a
    clc
    adc $00
    tay
    sep #$20
    .a8
    lda $96A9,y
    sta $08
    lda $96AA,y
    sta $09
    lda $96AB,y
    sta $0A
    lda #$00
    sta $00
    lda #$40
    sta $01
    lda #$7E
    sta $02
    .assert * = $828C22, error, "block $8C22"
expand_wide:
    rep #$10
    .i16
    ldy #$0000
    .assert * = $828C27, error, "block $8C27"
expand_loop:
    lda [$08]
    cmp #$FF
    beq expand_end
    .assert * = $828C2D, error, "block $8C2D"
    ldx $08
    inx
    bne @stored
    .assert * = $828C32, error, "block $8C32"
    ldx #$8000
    inc $0A
@stored:
    .assert * = $828C37, error, "block $8C37"
    stx $08
    sta $05
    cmp #$E0
    bcs @long
    .assert * = $828C3F, error, "block $8C3F"
    and #$E0
    pha
    lda $05
    rep #$21
    .a16
    and #$001F
    bra @length
    .a8
@long:
    .assert * = $828C4B, error, "block $8C4B"
    asl a
    asl a
    asl a
    and #$E0
    pha
    lda $05
    and #$03
    xba
    .assert * = $828C56, error, "call at $82:8C56"
    jsr $8CC5
    .assert * = $828C59, error, "block $8C59"
    rep #$21
    .a16
@length:
    .assert * = $828C5B, error, "block $8C5B"
    inc a
    sta $03
    tya
    adc $03
    sta $05
    sep #$20
    .a8
    pla
    beq @literal
    .assert * = $828C68, error, "block $8C68"
    bmi @copy
    .assert * = $828C6A, error, "block $8C6A"
    asl a
    bpl @fill
    .assert * = $828C6D, error, "block $8C6D"
    asl a
    bpl @alternate
    .assert * = $828C70, error, "block $8C70"
    jsr $8CC5
    ldx $03
@rising:
    .assert * = $828C75, error, "block $8C75"
    sta [$00],y
    inc a
    iny
    dex
    bne @rising
    bra expand_loop
@literal:
    .assert * = $828C7E, error, "block $8C7E"
    ldx $08
@literal_byte:
    .assert * = $828C80, error, "block $8C80"
    lda [$08]
    inx
    bne @literal_store
    ldx #$8000
    inc $0A
@literal_store:
    .assert * = $828C8A, error, "block $8C8A"
    stx $08
    sta [$00],y
    iny
    cpy $05
    bne @literal_byte
    bra expand_loop
@fill:
    .assert * = $828C95, error, "block $8C95"
    jsr $8CC5
    ldx $03
@fill_byte:
    .assert * = $828C9A, error, "block $8C9A"
    sta [$00],y
    iny
    dex
    bne @fill_byte
    bra expand_loop
@alternate:
    .assert * = $828CA2, error, "block $8CA2"
    jsr $8CD4
    ldx $03
@alternate_byte:
    .assert * = $828CA7, error, "block $8CA7"
    xba
    sta [$00],y
    iny
    dex
    bne @alternate_byte
    jmp .loword(expand_loop)
@copy:
    .assert * = $828CB1, error, "block $8CB1"
    jsr $8CD4
    tax
@copy_byte:
    .assert * = $828CB5, error, "block $8CB5"
    phy
    txy
    lda [$00],y
    ply
    sta [$00],y
    inx
    iny
    cpy $05
    bne @copy_byte
    .assert * = $828CC2, error, "block $8CC2"
    jmp .loword(expand_loop)

; Stand-ins for the stream readers (M = 1, X = 0): $8CC5 reads one byte into A and advances the
; pointer at $08-$0A (at $FFFF to the next bank's $8000); $8CD4 reads two, the first into B.
    .assert * = $828CC5, error, "$82:8CC5"
    lda [$08]
    ldx $08
    inx
    bne @kept
    ldx #$8000
    inc $0A
@kept:
    stx $08
    rts
    .assert * = $828CD4, error, "$82:8CD4"
    jsr $8CC5
    xba
    jsr $8CC5
    rts
    .a8
    .i8

; Mode graphics loader: NMI and HDMA off, the fixed VRAM fill, one set expanded and a slice sent
; to VRAM by DMA per row of the mode's upload list, the palette set expanded and asked for, the
; per-mode NMI bytes, two arrays cleared, NMITIMEN back. Rebuilt at its blocks' addresses.
    .res $829182 - *, $FF
    .assert * = $829182, error, "$82:9182"
    .a8
    .i8
    phb
    lda #$82
    pha
    plb
    phx
    phy
    ldx $76
    lda $92A7,x
    sta $1566
    stz $4200
    stz $190F
    stz $420C
    .assert * = $82919A, error, "call at $82:919A"
    jsl $82818F
    .assert * = $82919E, error, "block $919E"
    rep #$30
    .a16
    .i16
    lda a:$0076
    and #$00FF
    asl a
    tax
    ldy $92F1,x
    lda a:$0076
    and #$00FF
    cmp #$0004
    beq @mode4
    .assert * = $8291B6, error, "block $91B6"
    cmp #$0009
    beq @mode9
    .assert * = $8291BB, error, "block $91BB"
    cmp #$000A
    bne @rows
    .assert * = $8291C0, error, "block $91C0"
    sep #$20
    .a8
    lda f:$7FFFFF
    rep #$20
    .a16
    and #$00FF
    cmp #$0028
    bcs @rows
    .assert * = $8291D0, error, "block $91D0"
    tya
    clc
    adc #$0024
    tay
    bra @rows
@mode9:
    .assert * = $8291D8, error, "block $91D8"
    sep #$20
    .a8
    lda f:$7FFFFF
    rep #$20
    .a16
    and #$00FF
    cmp #$0028
    bcs @rows
    .assert * = $8291E8, error, "block $91E8"
    tya
    clc
    adc #$002C
    tay
    bra @rows
@mode4:
    .assert * = $8291F0, error, "block $91F0"
    lda a:$007D
    and #$00FF
    bne @rows
    .assert * = $8291F8, error, "block $91F8"
    tya
    clc
    adc #$0024
    tay
@rows:
    .assert * = $8291FE, error, "block $91FE"
    lda $9323,y
    cmp #$FFFF
    beq @palette
    .assert * = $829206, error, "block $9206"
    sta $0102
    lda $9325,y
    sta $0100
    lda $9327,y
    sta $0104
    lda $9329,y
    sta $00
    phy
    sep #$30
    .a8
    .i8
    .assert * = $82921D, error, "call at $82:921D"
    jsr $8BFE
    .assert * = $829220, error, "block $9220"
    rep #$20
    .a16
    phd
    lda #$4300
    tcd
    ldy #$80
    sty $2115
    lda #$1801
    sta $00
    lda $0102
    sta $2116
    lda $0100
    sta $05
    lda #$4000
    clc
    adc $0104
    ldx #$7E
    sep #$10
    ldy #$01
    sta $02
    stx $04
    sty $420B
    pld
    rep #$10
    .i16
    ply
    tya
    clc
    adc #$0008
    tay
    bra @rows
@palette:
    .assert * = $82925C, error, "block $925C"
    iny
    iny
    lda $9323,y
    sta $00
    sep #$30
    .a8
    .i8
    .assert * = $829265, error, "call at $82:9265"
    jsr $8BD8
    .assert * = $829268, error, "block $9268"
    inc $1915
    ldy $76
    lda $92D9,y
    sta $190F
    lda $92C0,y
    sta $1E0C
    ldx #$0F
@clear:
    .assert * = $82927B, error, "block $927B"
    stz $1B00,x
    stz $1B20,x
    dex
    bpl @clear
    .assert * = $829284, error, "block $9284"
    lda $190E
    sta $4200
    ply
    plx
    plb
    .assert * = $82928D, error, "RTL at $82:928D"
    rtl

; Per-mode bytes for 25 modes: $1566 from $92A7, $1E0C from $92C0, $190F from $92D9 (whose
; last row is the first byte of the list offsets), the list offsets from $9323 at $92F1.
    .res $8292A7 - *, $FF
    .assert * = $8292A7, error, "$82:92A7"

    .byte $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B, $1C, $1D, $1E, $1F, $20, $21, $22, $23, $24, $25, $26, $27, $28
    .assert * = $8292C0, error, "$82:92C0"
    .byte $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00, $01, $00
    .assert * = $8292D9, error, "$82:92D9"
    .byte $40, $41, $42, $43, $44, $45, $46, $47, $48, $49, $4A, $4B, $4C, $4D, $4E, $4F, $50, $51, $52, $53, $54, $55, $56, $57
    .assert * = $8292F1, error, "$82:92F1"
    .word $0000, $00BC, $00C0, $00CC, $001C, $00F8, $0000, $0000
    .word $0000, $004C, $008C, $0000, $0000, $0000, $0000, $0000
    .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
    .word $0000
    .assert * = $829323, error, "$82:9323"
; Upload lists: rows of VRAM word address, byte count, buffer offset, set; $FFFF, palette set.
; +$00: three rows
    .word $2000, $0100, $0000, $0000
    .word $3000, $0080, $0040, $0002
    .word $4000, $0200, $0100, $0000
    .word $FFFF, $0002
; +$1C: mode 4
    .word $5000, $0040, $0000, $0000
    .word $5100, $0040, $0010, $0000
    .word $5200, $0040, $0020, $0000
    .word $5300, $0040, $0030, $0000
    .word $FFFF, $0002
; +$40: mode 4, the other list
    .word $6000, $0060, $0020, $0002
    .word $FFFF, $0002
; +$4C: mode 9
    .word $5800, $0020, $0000, $0002
    .word $5900, $0020, $0008, $0002
    .word $5A00, $0020, $0010, $0002
    .word $5B00, $0020, $0018, $0002
    .word $5C00, $0020, $0020, $0002
    .word $FFFF, $0002
; +$78: mode 9, the other list
    .word $6800, $0030, $0000, $0000
    .word $6900, $0030, $0030, $0000
    .word $FFFF, $0002
; +$8C: mode 10
    .word $7000, $0050, $0000, $0000
    .word $7080, $0050, $0004, $0000
    .word $7100, $0050, $0008, $0000
    .word $7180, $0050, $000C, $0000
    .word $FFFF, $0002
; +$B0: mode 10, the other list
    .word $7800, $0070, $0010, $0002
    .word $FFFF, $0002
; +$BC: empty
    .word $FFFF, $0002
; +$C0: one row
    .word $2400, $0100, $0020, $0000
    .word $FFFF, $0002
; +$CC: five rows
    .word $2800, $0080, $0000, $0000
    .word $2840, $0080, $0020, $0002
    .word $2880, $0080, $0040, $0002
    .word $28C0, $0080, $0060, $0000
    .word $2900, $0080, $0080, $0002
    .word $FFFF, $0002
; +$F8: size 0
    .word $0000, $0000, $0000, $0000
    .word $FFFF, $0002

; Set table: three bytes per set, a stream address each. The tests write the streams into work
; RAM: set 0 at $7F:8000, set 1 at $7E:FFF0 (so that a stream runs over $7E:FFFF into $7F:8000),
; set 2 at $7F:A000; offset $0303 (set $0101 through $8BFE) points at $7F:C000.
    .res $8296A9 - *, $FF
    .assert * = $8296A9, error, "$82:96A9"
set_table:
    .faraddr $7F8000, $7EFFF0, $7FA000
    .res $8299AC - *, $FF
    .faraddr $7FC000

; The scale tables' index bytes: the first table's offsets 0 and 2, the second's 0, 2, 4 and 6, as
; the title's are; one row of each also holds odd offsets, which copy a word straddling two.
    .res $829DB3 - *, $FF
    .assert * = $829DB3, error, "first index table at $82:9DB3"
.repeat 512, i
    .byte <((i .mod 2) * 2 + ((i >> 8) & 1) * (i .mod 3 = 1))
.endrepeat
    .assert * = $829FB3, error, "second index table at $82:9FB3"
.repeat 512, i
    .byte <((i .mod 4) * 2 + ((i >> 8) & 1) * (i .mod 5 = 2))
.endrepeat

; ---------------------------------------------------------------- bank $8A
; The byte the mode $0C handler's 8-bit-accumulator, 16-bit-index decoding subtracts: $CA:2C95 +
; $A907 is $CA:D59C, the ROM of bank $8A.
.segment "BANK8A"
.org $8A8000
    .res $8AD59C - *, $FF
    .byte $30

; ---------------------------------------------------------------- bank $9B
.segment "BANK9B"
.org $9B8000
; 4 KiB the upload sends: byte i is (5i + i / 256) mod 256.
.repeat 4096, i
    .byte <(i * 5 + (i >> 8))
.endrepeat
    .byte "VORTLE SHAPE BANK 9B"

; ---------------------------------------------------------------- sound program sets
; Set 0: 300 bytes to $0300 (a program that puts $5A and $A5 on its ports 0 and 1 and waits),
; 253 bytes to $0600 (last index $FC), 17 to $0700 (last index $10), then the start at $0300.
.segment "BANK9E"
.org $9E8000
    .word 300, $0300
    .byte $8F, $5A, $F4, $8F, $A5, $F5, $2F, $FE
.repeat 292, i
    .byte <(i * 7 + 3)
.endrepeat
    .word 253, $0600
.repeat 253, i
    .byte <(i * 11 + 1)
.endrepeat
    .word 17, $0700
.repeat 17, i
    .byte <(i + $40)
.endrepeat
    .word 0, $0300
; Set 1: a first block of length 0: the start at $0300 at once.
.segment "BANK9C"
.org $9C8000
    .res $9CD800 - *, $FF
    .word 0, $0300
