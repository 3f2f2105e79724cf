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

SNES_HEADER "VORTLE SHAPE", $30, $0A, $03

; Where the stand-ins keep their log: $7F:8000, or, in the mode machine's image, whose display
; set-up expands graphics set 0 from there, $7F:4000.
.ifdef VORTLE_MODES
STANDIN_LOG_AT = $7F4000
.else
STANDIN_LOG_AT = $7F8000
.endif

.include "standin.inc"

; The same stand-in in 13 bytes, for callees that lie close together: its address to Y, then the
; shared logging code in bank $80 with the return the callee's own call needs (`standin_rts`, in
; bank $80 only; `standin_rtl`, reached by a long jump from any bank).
; A game-mode handler or set-up step the image does not rebuild: a jump from its own address to
; its stand-in (STEP_STUB), so that neighbours closer than a stand-in's 13 bytes still fit.
.macro TO_STUB addr
    .res $800000 + addr - *, $FF
    .assert * = $800000 + addr, error, .sprintf("$%04X taken", addr)
    jmp .loword(.ident(.sprintf("stub_%04X", addr)))
.endmacro
.macro STEP_STUB addr
.ident(.sprintf("stub_%04X", addr)):
    STANDIN_AT addr, standin_rts
.endmacro

; A stand-in returning by RTS: in the frame image, whose own routines need the room, the 13-byte
; form over the shared logging code; elsewhere the whole one in place.
.macro STANDIN_RTS addr
.ifdef VORTLE_FRAME
    STANDIN_AT addr, standin_rts
.else
    STANDIN addr, rts
.endif
.endmacro
.macro STANDIN_AT addr, common
    php
    rep #$30
    .a16
    .i16
    pha
    phx
    phy
    phb
    ldy #.loword(addr)
.if .bankbyte(*) = $80
    jmp .loword(common)
.else
    jml common
.endif
    .a8
    .i8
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
    ; Sound programs 0 and 2 as the title's reset sends them: program 0, then, once its code
    ; has cleared the four ports (it does so on $E7 in port 0), program 2.
    ldx #0
    jsl $828593
    lda #$E7
    sta $2140
@ports:
    lda $2140
    ora $2141
    ora $2142
    ora $2143
    bne @ports
.ifndef VORTLE_MODES
    ldx #2
    jsl $828593
.endif
    ; The two graphics sets the mode loads expand, into work RAM where the set table points
    ; (the boot set-up has cleared it).
    rep #$30
    .a16
    .i16
    ldx #.loword(graphics_set0)
    ldy #$8000
    lda #graphics_set0_end - graphics_set0 - 1
    mvn #^graphics_set0, #$7F
    ldx #.loword(graphics_set2)
    ldy #$A000
    lda #graphics_set2_end - graphics_set2 - 1
    mvn #^graphics_set2, #$7F
    sep #$30
    .a8
    .i8
    lda #$80
    pha
    plb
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
.ifdef VORTLE_MODES
.ifdef VORTLE_MODES80
    jml mode_loop80
.else
    jml mode_loop & $7FFFFF
.endif
.endif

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
.ifdef VORTLE_FRAME
    ; From frame 16 on the NMI turns the vertical IRQ on: the band scrolls ($0095) from the camera
    ; position (the frame count, high byte $12), and from frame 24 the line tables too ($0096, its
    ; high byte kept 0). The NMI turns the horizontal timer on as well: HTIME 0. Set first thing in
    ; the frame, long before the IRQ's line, so that the frame's IRQ sees them however long the
    ; NMI and the rest of the frame's work take.
    stz $4207
    stz $4208
    lda $0818
    sta $9C
    lda #$12
    sta $9D
    lda $0818
    and #$10
    sta $95
    stz $96
    stz $97
    lda $0818
    and #$18
    cmp #$18
    bne @no_lines
    inc $96
@no_lines:
.endif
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
    ; Set frames: mode 0's graphics on frame 6, mode 2's on frame 12 (HDMA kept off after
    ; them), the two expansion entries called on their own on frame 9.
    lda $0818
    cmp #6
    beq @mode0
    cmp #12
    beq @mode2
    cmp #9
    bne @done
    jsl expand_both
    bra @done
@mode0:
    stz $76
    bra @load
@mode2:
    lda #2
    sta $76
@load:
    jsl $829182
    stz $190F
@done:
.ifdef VORTLE_FRAME
    ; The frame image's frame also reads the pads, counts its timers down, hides the sprites
    ; (every fourth frame the sprites are kept) and requests a sound effect every eighth frame.
    jsl $828000
    jsl $8286EB
    lda $0818
    and #$03
    sta $1958
    jsl $828782
    lda $0818
    and #$07
    bne @quiet
    lda #$31
    jsl $82862C
@quiet:
.endif
.ifdef VORTLE_COURSE
    jsl course_driver
.endif
.ifdef VORTLE_RECORDS
    jsl records_driver
.endif
    jmp .loword(frame_loop)

.ifdef VORTLE_MODES80
; The game's own main loop in bank $80, with DB $80: as the bank $00 loop below, with its call
; of the game-mode script runner where the game makes it, at $80:818B.
    .res $808177 - *, $FF
mode_loop80:
    .a8
    .i8
    lda #$01
    sta $0823           ; the loop is waiting for its start
@start:
    lda $0822
    beq @start
    .assert * = $808181, error, "the bank $80 frame wait at $8181"
@frame:
    lda $0817
    beq @frame
    stz $0817
    inc $63
    .assert * = $80818B, error, "the runner's call lies at $80:818B"
    jsr $85A9
    sep #$30
    jmp .loword(@frame)
.endif

.ifdef VORTLE_MODES
; The mode machine's main loop, in bank $00 with DB $80 (its reset leaves the sound unit in its
; boot program after program 0, for mode $12's upload): it waits until $0822 is set (the start
; mode and DP $75-$77 are the runner's), then once a frame counts DP $63 and calls the game-mode
; dispatcher with 8-bit registers.
    .res $808200 - *, $FF
mode_loop:
    .a8
    .i8
    lda #$01
    sta $0823           ; the loop is waiting for its start
@start:
    lda $0822
    beq @start
    .assert * = $80820A, error, "the frame wait at $820A"
@frame:
    lda $0817
    beq @frame
    stz $0817
    inc $63
    jsr $85A9
    sep #$30
    jmp .loword(@frame)
.endif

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

; The game-mode dispatcher, called once a frame with 8-bit registers: the running mode's handler
; while DP $75 is set, otherwise (unless DP $50 holds the script) the next step of the mode's
; set-up list, the first being the common initialisation: forced blank, the mode's display set-up
; at $82:9182 and $0090-$0815 cleared from the top down.
    .res $8085A9 - *, $FF
    .a8
    .i8
    lda $75
    beq @script
    .assert * = $8085AD, error, "block $85AD"
    lda $76
    asl a
    tay
    lda $B4F9,y
    sta $00
    iny
    lda $B4F9,y
    sta $01
    .assert * = $8085BC, error, "the handler jump at $85BC"
    jmp ($0000)
@script:
    .assert * = $8085BF, error, "block $85BF"
    lda $50
    bne @done
    .assert * = $8085C3, error, "block $85C3"
    lda $76
    asl a
    tax
    lda $B52B,x
    sta $02
    inx
    lda $B52B,x
    sta $03
    ldy $77
    bne @count
@count:
    .assert * = $8085D6, error, "block $85D6"
    inc $77
    dey
    bmi @start
    .assert * = $8085DB, error, "block $85DB"
    tya
    asl a
    tay
    lda ($02),y
    sta $00
    iny
    lda ($02),y
    sta $01
    .assert * = $8085E7, error, "the step jump at $85E7"
    jmp ($0000)
@start:
    .assert * = $8085EA, error, "block $85EA"
    jsr $B2CD
    .assert * = $8085ED, error, "block $85ED"
    jsl $829182
    .assert * = $8085F1, error, "block $85F1"
    rep #$10
    .i16
    lda #$00
    ldx #$0815
@clear:
    .assert * = $8085F8, error, "loop $85F8"
    sta $00,x
    dex
    cpx #$008F
    bne @clear
    .assert * = $808600, error, "block $8600"
    sep #$10
    .i8
@done:
    .assert * = $808602, error, "the return at $8602"
    rts
    TO_STUB $8603
    TO_STUB $862A
    TO_STUB $865A
    TO_STUB $86E1
    TO_STUB $86E4
    TO_STUB $86F8
    TO_STUB $889B
    TO_STUB $88BF
    TO_STUB $89B4
    TO_STUB $89C8
    TO_STUB $89D7
.endif

; The shared logging code of the 13-byte stand-ins (STANDIN_AT): the address in Y.
.macro STANDIN_COMMON ret
    .a16
    .i16
    lda f:STANDIN_LOG_AT+$00
    and #$07E0
    tax
    tya
    sta f:STANDIN_LOG_AT+$10,x
    STANDIN_LOG ret
    .a8
    .i8
.endmacro

; The last step of the mode-9 handler, reached by its tail jump.
    .res $808F15 - *, $FF
    STANDIN_AT $8F15, standin_rts
    TO_STUB $8F26

; The start-up reset of game modes $00 and $01: the data block's check at $82:8E8E, then $0CD3-$0CF2
; and $007A-$0085 cleared, DP $79 and $7E set to 1. The callee returns with 8-bit registers.
    .res $808F69 - *, $FF
    jsl $828E8E
    .a8
    .i8
    .assert * = $808F6D, error, "block $8F6D"
    ldy #$1F
    lda #$00
    .assert * = $808F71, error, "block $8F71"
@first:
    sta $0CD3,y
    dey
    bpl @first
    .assert * = $808F77, error, "block $8F77"
    ldy #$0B
    .assert * = $808F79, error, "block $8F79"
@second:
    sta a:$007A,y
    dey
    bpl @second
    .assert * = $808F7F, error, "block $8F7F"
    sta $7C
    sta a:$007B
    lda #$01
    sta $79
    sta $7E
    lda #$80
    lda #$0F
    .assert * = $808F8E, error, "the return at $8F8E"
    rts

    TO_STUB $8F9D
    TO_STUB $8FA6
    TO_STUB $8FF1
    TO_STUB $91F4
    TO_STUB $91FC
    TO_STUB $924C
    TO_STUB $95A2

    .assert * <= $8097B9, error, "the stand-ins run into the end screen's set-up"
.include "end_screen_setup_97b9.inc"

    .assert * < $809E9F, error, "the end screen's set-up runs into the after-end handler"
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: serial poll
; $80:9879 reads three bytes of the receiver's serial register into DP $00-$02 between the
; writes $81 and $41; $80:9898 clocks one byte in with $80, $81, most significant bit first,
; building it in the accumulator's high half.
    .assert * <= $809879, error, "the end screen's set-up runs into $9879"
    .res $809879 - *, $FF
    .assert * = $809879, error, "serial read at $9879"
    .a8
    .i8
    lda #$81
    sta $2199
    jsl $809898
    .assert * = $809882, error, "block $9882"
    sta $00
    jsl $809898
    .assert * = $809888, error, "block $9888"
    sta $01
    jsl $809898
    .assert * = $80988E, error, "block $988E"
    sta $02
    lda #$41
    sta $2199
    rtl
    .res $809898 - *, $FF
    .assert * = $809898, error, "serial byte at $9898"
    ldy #$08
@bit:
    lda #$80
    sta $2199
    lda #$81
    sta $2199
    lda $2199
    asl
    xba
    rol
    xba
    dey
    bne @bit
    xba
    rtl
.endif
    TO_STUB $98B2

; The stand-ins of the handlers and set-up steps. Those that end a mode's set-up in the game do
; that much here too (8-bit stores whatever the widths), so that a mode machine advances: $89C8
; and $89B4 end the script (DP $79 = DP $75 = 1, DP $77 = 0; $89C8 also $1923 = 1), $86E1 and
; $A859 increment DP $75.
stub_89C8:
    php
    sep #$20
    .a8
    lda #$01
    sta $1923
    sta $79
    sta $75
    stz $77
    plp
    STANDIN_AT $89C8, standin_rts
stub_89B4:
    php
    sep #$20
    .a8
    lda #$01
    sta $79
    sta $75
    stz $77
    plp
    STANDIN_AT $89B4, standin_rts
stub_86E1:
    php
    sep #$20
    .a8
    inc $75
    plp
    STANDIN_AT $86E1, standin_rts
stub_A859:
    php
    sep #$20
    .a8
    inc $75
    plp
    STANDIN_AT $A859, standin_rts
    STEP_STUB $8603
    STEP_STUB $862A
    STEP_STUB $865A
    STEP_STUB $86E4
    STEP_STUB $86F8
    STEP_STUB $889B
    STEP_STUB $88BF
    STEP_STUB $89D7
    STEP_STUB $8F26
    STEP_STUB $8F9D
    STEP_STUB $8FA6
    STEP_STUB $8FF1
    STEP_STUB $91F4
    STEP_STUB $91FC
    STEP_STUB $924C
    STEP_STUB $95A2
    STEP_STUB $98B2
    STEP_STUB $9C58
    STEP_STUB $9D37
    STEP_STUB $9D74
    STEP_STUB $9DA6
    STEP_STUB $9DBD
    STEP_STUB $B2CD
    STEP_STUB $B5C3
    STEP_STUB $B5F8
    STEP_STUB $B65B
    STEP_STUB $B736
    STEP_STUB $B76A
    STEP_STUB $B7A0
    STEP_STUB $B7F1
    STEP_STUB $D5D9
    STEP_STUB $D5FD
    STEP_STUB $D656
    STEP_STUB $D79D
    STEP_STUB $DCE6
    STEP_STUB $DD2B
    STEP_STUB $DD45
    STEP_STUB $E4A9
    STEP_STUB $E4CB
    STEP_STUB $E5B0
    STEP_STUB $E6D2
    STEP_STUB $F24D
    STEP_STUB $F25B
    .a8
    .i8
    TO_STUB $9C58
    TO_STUB $9D37
    TO_STUB $9D74
    TO_STUB $9DA6
    TO_STUB $9DBD

.include "mode12_setup_9dda.inc"

    .assert * <= $809E9F, error, "the set-up steps run into the after-end handler"
.include "credits_handler_9e9f.inc"
    .assert * = $809F76, error, "$9F76"
    jmp .loword(standin_9F76)
    .res $809FB6 - *, $FF
    jmp .loword(standin_9FB6)
    .res $809FE1 - *, $FF
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: receiver poll
; $80:9FE1: the three serial bytes, then $80 to $2197 when the second byte's low two bits are set.
    jsl $809879
    .assert * = $809FE5, error, "block $9FE5"
    lda $01
    and #$03
    cmp #$03
    bne @quiet
    lda #$80
    sta $2197
@quiet:
    rts
.else
    jmp .loword(standin_9FE1)
.endif

; The shared logging code of the stand-ins and the after-end handler's own.
standin_rts:
    STANDIN_COMMON rts
standin_rtl:
    STANDIN_COMMON rtl
; The same, returning with 8-bit registers (SEP #$30, RTL).
.macro RTL_8BIT
    sep #$30
    rtl
.endmacro
standin_rtl_8bit:
    STANDIN_COMMON RTL_8BIT

; The after-end handler's callees, reached by a jump from their own addresses.
standin_9F17:
    STANDIN $9F17, rts
standin_9F76:
    STANDIN $9F76, rts
standin_9FB6:
    STANDIN $9FB6, rts
standin_9FE1:
    STANDIN $9FE1, rts
    .a8
    .i8

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: one more text
; $80:A650: unless the race is over, $00 = $1892, $02 = $A666 and on in the two-byte queue $80:B38B.
    .res $80A650 - *, $FF
    .a8
    .i8
    lda $84
    beq @text
    rts
@text:
    rep #$20
    .a16
    lda #$1892
    sta $00
    lda #$A666
    sta $02
    sep #$20
    .a8
    jmp $B38B
    .res $80A666 - *, $FF
    .byte $21, $41, $0C, $42, $0C       ; the test's string: one column, two rows, tile and attribute
.endif
; Callees of the race handler in bank $80.
    .res $80A66F - *, $FF
    STANDIN_AT $A66F, standin_rtl
    .res $80A76C - *, $FF
    STANDIN_AT $A76C, standin_rtl
    TO_STUB $A859
; The pointer the mode-9 handler's 16-bit-index decoding reads at $0017 + $A93C: work RAM.
    .res $80A953 - *, $FF
    .word $1E10

; Game mode 3's handler, the race, and its tile block.
    .res $80A9C1 - *, $FF
.include "race_handler_a9c1.inc"
    .assert * = $80AA94, error, "$AA94"
    STANDIN_AT $AA94, standin_rts

; Callees of the mode $0C handler, reached by a jump to their stand-ins.
    .res $80AB34 - *, $FF
    jmp .loword(standin_AB34)
    .res $80AB46 - *, $FF
    STANDIN_AT $AB46, standin_rts
    .res $80AB59 - *, $FF
    STANDIN_AT $AB59, standin_rts
    .res $80ABC7 - *, $FF
    jmp .loword(standin_ABC7)
    .res $80AF3F - *, $FF
    jmp .loword(standin_AF3F)

    TO_STUB $B2CD

; Long-call veneers of two near routines: JSR, then RTL.
    .res $80B2D6 - *, $FF
    .assert * = $80B2D6, error, "veneer at $B2D6"
    jsr $B2DE
    .assert * = $80B2D9, error, "block $B2D9"
    rtl
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: text queue
; $80:B2DA sets the attribute byte $0F = $20 and falls into $80:B2DE, which clears $0E and queues
; the tile string at DB:word $02 (header: rows high nibble to $04, columns low nibble to $05,
; byte count to word $08) as one upload record per row at the queue's end: VRAM address from
; $00-$01, $80, $01, $18, source = record + 12 in bank $7F, the count, the next record's offset
; (the new end); each tile the word attribute << 8 | tile; $00-$01 on by $20 per row. X and Y
; are pushed and pulled; the column count runs on the stack.
    .res $80B2DA - *, $FF
    .assert * = $80B2DA, error, "text queue at $B2DA"
    .a8
    .i8
    lda #$20
    sta $0F
    .assert * = $80B2DE, error, "text queue at $B2DE"
    stz $0E
    phx
    phy
    lda ($02)
    and #$0F
    sta $05
    asl
    sta $08
    stz $09
    lda ($02)
    lsr
    lsr
    lsr
    lsr
    sta $04
    rep #$10
    .i16
    ldy #$0001
@row:
    rep #$20
    .a16
    lda f:$7F0000
    tax
    lda $00
    sta f:$7F0000,x
    lda #$0180
    sta f:$7F0002,x
    lda #$0018
    sta f:$7F0004,x
    txa
    clc
    adc #$000C
    sta f:$7F0005,x
    lda #$007F
    sta f:$7F0007,x
    lda $08
    sta f:$7F0008,x
    txa
    clc
    adc #$000C
    adc $08
    sta f:$7F000A,x
    sta f:$7F0000
    sep #$20
    .a8
    lda $05
    pha
@tile:
    lda ($02),y
    sta f:$7F000C,x
    lda $0F
    sta f:$7F000D,x
    inx
    inx
    iny
    lda 1,s
    dec
    sta 1,s
    bne @tile
    pla
    lda $00
    clc
    adc #$20
    sta $00
    lda $01
    adc #$00
    sta $01
    dec $04
    bne @row
    sep #$30
    .i8
    ply
    plx
    rts
    .res $80B38B - *, $FF
    STANDIN_AT $B38B, standin_rts
.else
    .res $80B2DE - *, $FF
.ifndef VORTLE_COURSE
    STANDIN $B2DE, rts
.else
    STANDIN_AT $B2DE, standin_rts
; Ours: the tile block queue's place, logged.
    .res $80B387 - *, $FF
    STANDIN_AT $B387, standin_rtl
.endif
.endif
    .res $80B431 - *, $FF
    .assert * = $80B431, error, "veneer at $B431"
    jsr $B435
    .assert * = $80B434, error, "block $B434"
    rtl
.ifdef VORTLE_FRAME
    STANDIN_AT $B435, standin_rts
.else
    STANDIN $B435, rts
.endif

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: random step
; $80:B4CE, one step of the 96-bit shift register at $2C-$37 (most significant first): bit 1 of
; $2C to the data bank's $0000, bit 1 of $2C exclusive-or bit 1 of $2D into bit 7 of $2C as the
; twelve bytes rotate right through the carry. LDA, AND and STA leave the carry alone.
    .res $80B4CE - *, $FF
    .assert * = $80B4CE, error, "random step at $B4CE"
    .a8
    .i8
    lda a:$002D
    eor a:$002C
    lsr
    lsr
    lda a:$002C
    and #$02
    sta a:$0000
    .repeat 12, k
    ror $2C + k                 ; direct page: D is 0 wherever the game steps it
    .endrepeat
    rts
.endif

; The dispatcher's tables: the handler of each of the 25 game modes, the address of each mode's
; set-up list, the do-nothing handler and step $B55D, then the lists in mode order (modes
; $05-$08 and $0B share one), ending where step $B5C3 begins.
    .res $80B4F9 - *, $FF
    .assert * = $80B4F9, error, "handler table at $B4F9"
    .word $8603, $89D7, $889B, $A9C1, $95A2, $B55D, $B55D, $B55D, $B55D, $D81B, $DD45, $B55D, $F2D2, $865A, $86E4, $98B2, $9D74, $9DBD, $9E9F, $B7A0, $E6D2, $B736, $98B2, $B5F8, $B7F1
    .assert * = $80B52B, error, "list table at $B52B"
    .word .loword(modes_00), .loword(modes_01), .loword(modes_02), .loword(modes_03), .loword(modes_04), .loword(modes_nop), .loword(modes_nop), .loword(modes_nop), .loword(modes_nop), .loword(modes_09), .loword(modes_0A), .loword(modes_nop), .loword(modes_0C), .loword(modes_0D), .loword(modes_0E), .loword(modes_0F), .loword(modes_10), .loword(modes_11), .loword(modes_12), .loword(modes_13), .loword(modes_14), .loword(modes_15), .loword(modes_16), .loword(modes_17), .loword(modes_18)
    .assert * = $80B55D, error, "$B55D"
    rts
    .byte $FF
    .assert * = $80B55F, error, "lists at $B55F"
modes_00: .word $8F69, $86F8, $89C8
modes_01: .word $8F69, $8F26
modes_02: .word $88BF
modes_03: .word $8F9D, $8FA6, $91F4, $8FF1, $A859
modes_04: .word $924C, $89C8
modes_nop: .word $B55D
modes_09: .word $8FA6, $D5D9, $D5FD, $D656, $D79D, $89C8
modes_0A: .word $D5D9, $DCE6, $D656, $DD2B, $89B4
modes_0C: .word $F24D, $8F9D, $8FA6, $91F4, $F25B, $F266
modes_0D: .word $862A
modes_0E: .word $86E1
modes_0F: .word $97B9
modes_10: .word $9D37
modes_11: .word $9DA6
modes_12: .word $9DDA
modes_13: .word $B76A, $89C8
modes_14: .word $8FA6, $E4A9, $E4CB, $E5B0, $89C8
modes_15: .word $B65B, $89C8
modes_16: .word $9C58
modes_17: .word $B5C3
modes_18: .word $91FC, $B7EC
    .assert modes_00 = $80B55F, error, "mode $00's list at $B55F"
    .assert modes_01 = $80B565, error, "mode $01's list at $B565"
    .assert modes_0F = $80B5A1, error, "mode $0F's list at $B5A1"
    .assert * = $80B5C3, error, "the lists end at $B5C3"
    TO_STUB $B5C3
    TO_STUB $B5F8
    TO_STUB $B65B
    TO_STUB $B736
    TO_STUB $B76A
    TO_STUB $B7A0

; The bank-$81 call veneer: JSL, then RTS.
    .res $80B7EC - *, $FF
.include "veneer_b7ec.inc"
    TO_STUB $B7F1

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

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: long multiply
; $80:B98E: DP $04-$07 = word $00 x word $02 by four byte products of the console's multiplier,
; each waited for by a JSR to $BA66; the middle sum's carry reaches the top byte (LDA and STA
; between the adds leave it, the top block takes it with ROL).
    .assert * = $80B98E, error, "multiply at $B98E"
    .a8
    .i8
    lda $00
    sta $4202
    lda $02
    sta $4203
    jsr $BA66
    .assert * = $80B99B, error, "block $B99B"
    lda $4216
    sta $04
    lda $4217
    sta $05
    lda $00
    sta $4202
    lda $03
    sta $4203
    jsr $BA66
    .assert * = $80B9B2, error, "block $B9B2"
    lda $05
    clc
    adc $4216
    sta $05
    lda $4217
    adc #$00
    sta $06
    lda $01
    sta $4202
    lda $02
    sta $4203
    jsr $BA66
    .assert * = $80B9CE, error, "block $B9CE"
    lda $05
    clc
    adc $4216
    sta $05
    lda $06
    adc $4217
    sta $06
    lda $01
    sta $4202
    lda $03
    sta $4203
    jsr $BA66
    .assert * = $80B9EA, error, "block $B9EA"
    jmp .loword(multiply_tail)
.endif

; The multiply, its wait at $BA66 after it.
    .res $80B9FA - *, $FF
.include "multiply_b9fa.inc"

    .res $80BB3A - *, $FF
    jmp .loword(standin_BB3A)
    .res $80BCBD - *, $FF
    jmp .loword(standin_BCBD)
    .res $80BD4F - *, $FF
    STANDIN_AT $BD4F, standin_rts
    .res $80BF03 - *, $FF
    STANDIN_AT $BF03, standin_rts

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: ground line
; $80:C046 takes the ground line; $80:C049 subtracts the surface height and the depth of slot X
; and the ground offset with the borrows running on, then 8 with the carry set again.
    .res $80C046 - *, $FF
    .assert * = $80C046, error, "ground line at $C046"
    .a8
    .i8
    lda $0CD5
    .assert * = $80C049, error, "ground line at $C049"
    sec
    sbc $01FE,x
    sbc $01F6,x
    sbc $09C7
    sec
    sbc #$08
    rts
.endif
    .res $80C057 - *, $FF
    jmp .loword(standin_C057)
    .res $80C19B - *, $FF
    jmp .loword(standin_C19B)
    .res $80C1F3 - *, $FF
    jmp .loword(standin_C1F3)
    .res $80C290 - *, $FF
    jmp .loword(standin_C290)
    .res $80C3E1 - *, $FF
    STANDIN_AT $C3E1, standin_rts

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

    .res $80C57E - *, $FF
    STANDIN_AT $C57E, standin_rts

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
    .res $80C692 - *, $FF
    STANDIN_AT $C692, standin_rtl

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: byte divide
; $80:C741: A / X by repeated subtraction until the result's top bit is set, then one back.
    .res $80C741 - *, $FF
    .assert * = $80C741, error, "divide at $C741"
    .a8
    .i8
    stx $0F
    ldx #$00
    sec
@subtract:
    inx
    sbc $0F
    bpl @subtract
    dex
    adc $0F
    rts
.endif
    .res $80C74F - *, $FF
    jmp .loword(standin_C74F)
    .res $80C776 - *, $FF
    jmp .loword(standin_C776)

.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: capped adds
; $80:C989 adds 20 and $80:C990 adds 2 unless A is $E7 or more (then A stays, the carry set).
    .res $80C989 - *, $FF
    .assert * = $80C989, error, "capped add at $C989"
    .a8
    .i8
    cmp #$E7
    bcs @keep20
    adc #20
@keep20:
    rts
    .assert * = $80C990, error, "capped add at $C990"
    cmp #$E7
    bcs @keep2
    adc #2
@keep2:
    rts

; The long multiply's last block, out of room before $B9FA: the middle sum's carry to $07 first.
multiply_tail:
    lda #$00
    rol
    sta $07
    lda $06
    clc
    adc $4216
    sta $06
    lda $4217
    adc $07
    sta $07
    rtl
.endif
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
    .res $80CD34 - *, $FF
    STANDIN_AT $CD34, standin_rts
    .res $80CE1F - *, $FF
    jmp .loword(standin_CE1F)
    .res $80CE5D - *, $FF
    jmp .loword(standin_CE5D)
    .res $80CF32 - *, $FF
    STANDIN_AT $CF32, standin_rts
    .res $80CF8B - *, $FF
    STANDIN_AT $CF8B, standin_rts
    .res $80D12B - *, $FF
    STANDIN_AT $D12B, standin_rtl
    TO_STUB $D5D9
    TO_STUB $D5FD
    TO_STUB $D656
    TO_STUB $D79D

; Game mode 9's handler, the timed course run.
    .res $80D81B - *, $FF
.include "timed_run_d81b.inc"
    .assert * = $80D8EF, error, "$D8EF"
    STANDIN_AT $D8EF, standin_rts
    .res $80D914 - *, $FF
    STANDIN_AT $D914, standin_rts
    .res $80D968 - *, $FF
    STANDIN_AT $D968, standin_rts
    TO_STUB $DCE6
    TO_STUB $DD2B
    TO_STUB $DD45
    .res $80DF55 - *, $FF
    STANDIN_AT $DF55, standin_rtl
    .res $80DFB9 - *, $FF
    STANDIN_AT $DFB9, standin_rts

; The after-end handler's callees, reached by a jump from their own addresses.
    .res $80E000 - *, $FF
standin_AB34:
    STANDIN_RTS $AB34
standin_ABC7:
    STANDIN_RTS $ABC7
standin_AF3F:
    STANDIN_RTS $AF3F
standin_BB3A:
    STANDIN_RTS $BB3A
standin_BCBD:
    STANDIN_RTS $BCBD
standin_C057:
    STANDIN_RTS $C057
    TO_STUB $E4A9
    TO_STUB $E4CB
standin_C19B:
    STANDIN_RTS $C19B
    TO_STUB $E5B0
standin_C1F3:
    STANDIN_RTS $C1F3
    TO_STUB $E6D2
standin_C290:
    STANDIN_RTS $C290
standin_C74F:
    STANDIN_RTS $C74F
standin_C776:
    STANDIN_RTS $C776
standin_CAE5:
    STANDIN_RTS $CAE5
standin_CE1F:
    STANDIN_RTS $CE1F
standin_CE5D:
    STANDIN_RTS $CE5D
standin_F32D:
    STANDIN_RTS $F32D
standin_F330:
    STANDIN $F330, rts, carry
standin_F3DD:
    STANDIN_RTS $F3DD
standin_F755:
    STANDIN_RTS $F755
standin_F786:
    STANDIN_RTS $F786
standin_F92F:
    STANDIN_RTS $F92F
standin_FBF5:
    STANDIN_RTS $FBF5
standin_FC5F:
    STANDIN_RTS $FC5F
standin_FD7E:
    STANDIN_RTS $FD7E

; Game mode $0C's handler, the demonstration race (demo_race_f2d2.inc): its callees jump to
; logging stand-ins.
    .assert * <= $80F1D6, error, "the stand-ins run into $F1D6"
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: score digits
; $80:F02D: the distance run's variant step through the word table $80:F034 (JMP (a,X) at
; $F031): $F03A a bare RTS, $F03B the distance so far, $F048 the wait for the bike to stop.
    .assert * <= $80F02D, error, "the stand-ins run into $F02D"
    .res $80F02D - *, $FF
    .a8
    .i8
    lda $C7
    asl
    tax
    .assert * = $80F031, error, "the jump at $F031"
    jmp ($F034,x)
    .assert * = $80F034, error, "the step table at $F034"
    .word $F03A, $F03B, $F048
    .assert * = $80F03A, error, "$F03A"
    rts
    .assert * = $80F03B, error, "$F03B"
    rep #$20
    .a16
    lda $9C
    sec
    sbc $C8
    sta $1569
    sep #$20
    .a8
    rts
    .assert * = $80F048, error, "$F048"
    lda $01BE
    ora $01C6
    ora $01CE
    bne @moving
    lda #$01
    sta $CD
    tsb $63
    lda #$B0
    sta $01B6
    lda #$20
    sta $CF
@moving:
    rts
; $80:F15B, the long entry of $80:F15F: a 16-bit value as two rows of big digits at $03CF, the
; places by repeated subtraction, leading zeros blank, the fixed trailing zero.
    .res $80F15B - *, $FF
    .assert * = $80F15B, error, "$F15B"
    jsr $F15F
    .assert * = $80F15E, error, "block $F15E"
    rtl
    .assert * = $80F15F, error, "$F15F"
    .a16
    .i8
.macro PLACE value, digit
    .local more, done
    ldy #$00
more:
    cmp #value
    bcc done
    sbc #value
    iny
    bra more
done:
    sty digit
.endmacro
    PLACE 10000, $03D0
    PLACE 1000, $03D1
    PLACE 100, $03D2
    sep #$20
    .a8
    PLACE 10, $03D3
    sta $03D4
    stz $03D5
    lda #$10
    sta $03DB
    stz $00
    ldy #$00
@lead:
    lda $03D0,y
    bne @digit
    lda $00
    bne @zero
    lda #$FF
    sta $03D0,y
    sta $03D6,y
    bra @next
@zero:
    lda $03D0,y
@digit:
    ora #$10
    sta $03D6,y
    inc $00
@next:
    iny
    cpy #$05
    bne @lead
    lda #$26
    sta $03CF
    rts
.endif
    .res $80F1D6 - *, $FF
    STANDIN_AT $F1D6, standin_rtl
    TO_STUB $F24D
    TO_STUB $F25B

; The last set-up step of game mode $0C: its bytes, the start values and the BG3 registers, the
; end of the set-up phase (DP $75), then $81:A0F4 and $F3DD. With 16-bit index registers the LDX at
; $F27C takes LDA #$C0's opcode; with a 16-bit accumulator the LDA at $F266 takes STA $7C's.
    .res $80F266 - *, $FF
    .a8
    .i8
    lda #$07
    sta $7C
    lda #$01
    sta a:$154F
    jsl $828BB4
    .assert * = $80F273, error, "block $F273"
    lda #$05
    sta $54
    lda #$A0
    sta a:$0CD5
    ldx #$07
    lda #$C0
    .assert * = $80F280, error, "block $F280"
@fill:
    sta $0936,x
    sec
    .assert * = $80F284, error, "block $F284"
    sbc #$10
    dex
    bpl @fill
    .assert * = $80F289, error, "block $F289"
    lda #$0E
    sta a:$01F6
    lda #$08
    sta a:$018E
    lda #$09
    sta a:$0266
    lda #$38
    sta a:$0196
    lda #$06
    sta a:$01E6
    sta a:$0236
    lda #$01
    sta a:$019E
    sta a:$01DE
    lda #$01
    sta a:$08C4
    sta $94
    sta $75
    lda #$01
    sta a:$1923
    lda #$19
    sta $2109
    lda #$01
    sta $210C
    lda #$17
    sta a:$1905
    .assert * = $80F2CA, error, "the call at $F2CA"
    jsl $81A0F4
    .assert * = $80F2CE, error, "block $F2CE"
    jsr $F3DD
    .assert * = $80F2D1, error, "block $F2D1"
    rts
    .assert * <= $80F2D2, error, "the mode $0C handler"
    .res $80F2D2 - *, $FF
.include "demo_race_f2d2.inc"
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
    .res $80FE3A - *, $FF
    STANDIN_AT $FE3A, standin_rts
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: score carries
; $80:FE64 (long entry) and $80:FE68: the pending points added into the score digit by digit from
; the units, a digit of 10 or more carrying, the top digit taking its sum whole; pending cleared.
    .res $80FE64 - *, $FF
    .a8
    .i8
    jsr $FE68
    .assert * = $80FE67, error, "block $FE67"
    rtl
    .assert * = $80FE68, error, "$FE68"
    ldx #$05
    clc
@add:
    lda $0CE5,x
    adc $09AC,x
    cmp #$0A
    bcc @store
    sbc #$0A
@store:
    sta $0CE5,x
    dex
    bne @add
    lda $0CE5
    adc $09AC
    sta $0CE5
    ldx #$05
    lda #$00
@clear:
    sta $09AC,x
    dex
    bpl @clear
    rts
.endif

.ifdef VORTLE_RECORDS
; Ours: the record routines' driver, called by the frame loop once a frame with 8-bit registers
; and DB $80. Frame 3 runs the start-up reset $8F69 (the record area's check) with a stamp at
; $7F:FFF0-$FFF3 and $7F:FFF9; frame 5 the end screen's set-up $97B9 (the times totalled and
; filed) with the fast times, frame 8 with the slower ones and a larger five-byte result. Each
; checksum holds the frame loop for about four frames.
records_driver:
    lda $0818
    cmp #3
    beq @start
    ldy #0
    cmp #5
    beq @race
    ldy #17
    cmp #8
    beq @race
    rtl
@start:
    ldx #4
@stamp:
    lda .loword(records_stamp),x
    sta f:$7FFFF0,x
    dex
    bpl @stamp
    lda #$42
    sta f:$7FFFF9
    jsr $8F69
    rtl
@race:
    ldx #0
@times:
    lda .loword(records_races),y
    sta $083D,x
    iny
    inx
    cpx #12
    bcc @times
    ldx #0
@result:
    lda .loword(records_races),y
    sta $0CE5,x
    iny
    inx
    cpx #5
    bcc @result
    ; The draws' stand-ins log at $7F:8000, where the reset expanded graphics set 0: a clear
    ; header for the call, the set's first bytes back after it.
    ldx #7
    lda #0
@header:
    sta f:$7F8000,x
    dex
    bpl @header
    jsr $97B9
    ldx #$4F
@set:
    lda f:graphics_set0,x
    sta f:$7F8000,x
    dex
    bpl @set
    rtl
records_stamp:
    .byte $12, $34, $56, $0D
; Each race: four times (minutes, seconds, frames), then the five-byte result. The fast one:
; 1:02 + 30, 0:59 + 45, 1:00 + 0, 0:58 + 15 frames (50, 75, 0 and 25 hundredths), 4:00.50.
records_races:
    .byte 1, 2, 30, 0, 59, 45, 1, 0, 0, 0, 58, 15
    .byte $00, $00, $12, $34, $56
; The slower one: 1:10 four times, 4:40.00; its result larger in the last byte only.
    .byte 1, 10, 0, 1, 10, 0, 1, 10, 0, 1, 10, 0
    .byte $00, $00, $12, $34, $57
.endif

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
.ifdef VORTLE_COURSE
    .res $81800C - *, $FF
    .word $0001         ; the set word the course index is worked from
.endif
.ifdef VORTLE_RECORDS
    .res $81800C - *, $FF
    .word $0001         ; the version word the record area keeps at $11:5716
.endif
    .res $818120 - *, $FF
    wai                 ; ours: where the course tests' calls of $A18B come back to
    .res $8186BD - *, $FF
    rts                 ; $81:86BD (and $01:86BD), rebuilt: a lone RTS
    .res $818A4D - *, $FF
    STANDIN $8A4D, rtl
    .res $8194B6 - *, $FF
    STANDIN_AT $94B6, standin_rtl
    .res $819538 - *, $FF
    STANDIN $9538, rtl
    .res $81A0F4 - *, $FF
.ifndef VORTLE_COURSE
    STANDIN_AT $A0F4, standin_rtl
.else
; The course load's head, rebuilt at $81:A0F4 (and $01:A0F4): a course present and kept (dp $7D)
; returns at once; else the buffer is cleared and the course's table offset worked out in X.
    .a8
    .i8
    rep #$30
    .a16
    .i16
    lda f:$7F4000
    beq @clear
    .assert * = $81A0FC, error, "block $A0FC"
    lda $7D
    and #$00FF
    beq @clear
    .assert * = $81A103, error, "block $A103"
    sep #$30
    .a8
    .i8
    .assert * = $81A105, error, "RTL at $A105"
    rtl
    .a16
    .i16
@clear:
    .assert * = $81A106, error, "block $A106"
    ldx #$0FFE
    lda #$0000
@wipe:
    .assert * = $81A10C, error, "block $A10C"
    sta f:$7F4000,x
    dex
    dex
    bpl @wipe
    .assert * = $81A114, error, "block $A114"
    lda a:$0CD7
    beq @index
    .assert * = $81A119, error, "block $A119"
    ldx #$0010
    bra @expand
@index:
    .assert * = $81A11E, error, "block $A11E"
    lda $7C
    and #$00FF
    sta $00
    lda f:$81800C
    asl a
    asl a
    clc
    adc $00
    asl a
    tax
@expand:
; Ours at $81:A130, in place of the expansion: the test's 4 KiB course copied by DMA (channel 3,
; which nothing else here uses) to $7F:4000, then what the expansion leaves: the caller's DB stacked, DB $7F, 8-bit A, 16-bit
; index registers, dp $00-$02, X and Y; on into the last part.
    .assert * = $81A130, error, "the expansion at $A130"
    phb
    sep #$20
    .a8
    lda #$00
    pha
    plb
    ldx #$4000
    stx $2181
    lda #$01
    sta $2183
    ldx #$8000
    stx $4330
    ldx #.loword(course_cells)
    stx $4332
    lda #^course_cells
    sta $4334
    ldx #$1000
    stx $4335
    lda #$08
    sta $420B
    .assert * = $81A15E, error, "block $A15E"
    stz $00
    stz $01
    lda #$03
    sta $02
    lda #$7F
    pha
    plb
    ldx #$0C35
    ldy #$1000
    jmp $A18B
.endif

; The course load's last part, rebuilt at $81:A18B (and $01:A18B): on a course of kind 3 a random
; walk over the course cells at $7F:4000 to a $80 cell, which takes $8B or $8C.
    .res $81A18B - *, $FF
    .a8
    .i16
    lda $76
    cmp #$03
    bne @post_end
    .assert * = $81A191, error, "block $A191"
    jsl $81A304
    .assert * = $81A195, error, "block $A195"
    and #$03
    xba
    jsl $81A304
    .assert * = $81A19C, error, "block $A19C"
    tay
    ldx #$0000
@walk:
    .assert * = $81A1A0, error, "block $A1A0"
    lda f:$7F4000,x
    cmp #$09
    bne @count
    .assert * = $81A1A8, error, "block $A1A8"
    ldx #$0000
@count:
    .assert * = $81A1AB, error, "block $A1AB"
    inx
    dey
    bne @walk
    .assert * = $81A1AF, error, "block $A1AF"
    cmp #$80
    beq @mark
    .assert * = $81A1B3, error, "block $A1B3"
    inx
    iny
    bra @walk
@mark:
    .assert * = $81A1B7, error, "block $A1B7"
    jsl $81A304
    .assert * = $81A1BB, error, "block $A1BB"
    and #$01
    clc
    adc #$8B
    sta f:$7F3FFF,x
@post_end:
    .assert * = $81A1C4, error, "block $A1C4"
    sep #$10
    plb
    .assert * = $81A1C7, error, "RTL at $A1C7"
    rtl
    .a8
    .i8

    .res $81A1C8 - *, $FF
    STANDIN_AT $A1C8, standin_rtl

    .res $81A304 - *, $FF
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: random byte
; $81:A304: SLHV latches the counters, STAT78 resets their read order and is the start; then
; both bytes of each counter, the frame counter's low byte (exclusive-or) and high byte, the
; broadcast minute and the broadcast frame count, added with the caller's carry entering first.
    .a8
    .i8
    lda f:$002137
    lda f:$00213F
    adc f:$00213C
    adc f:$00213C
    adc f:$00213D
    adc f:$00213D
    eor f:$7E0063
    adc f:$7E0064
    adc f:$7FFFFF
    adc f:$7FFFFA
    adc f:$7FFFFB
    rtl
.else
; Ours at $81:A304: the next byte of a script in work RAM (index at $7F:80F0, bytes from
; $7F:80F1) in A's low byte; A's high byte, X, Y and P as they were.
    php
    rep #$30
    .a16
    .i16
    phx
    pha
    lda f:$7F80F0
    and #$00FF
    tax
    inc a
    sep #$20
    .a8
    sta f:$7F80F0
    lda f:$7F80F1,x
    sta 1,s
    rep #$20
    .a16
    pla
    plx
    plp
    rtl
    .a8
    .i8
.endif

    .res $81C1AE - *, $FF
.ifndef VORTLE_COURSE
.ifndef VORTLE_FRAME
    ; Mode $18's set-up ends here in the game (its last step calls this through $B7EC). The
    ; frame image keeps the plain stand-in, which its hand-written veneer meets as it is.
    php
    sep #$20
    .a8
    inc $75
    plp
.endif
    STANDIN $C1AE, rtl
.else
.include "warmup_setup_c1ae.inc"

; Ours: the frame loop's course work on set frames (8-bit registers, DB $80), after both mode
; loads, whose streams the stand-ins' log at $7F:8000 overwrites. Frame 13: the screen before
; course 3 (kind 3), the buffer absent, the log made plain; frame 16: the head with the course
; present and kept; frame 19: present, not kept (course 2, reloaded); frame 22: the extra course.
; The driver starts a byte past the end of the screen's code: $81:C29A is an entry of the title's
; own (the program's table runs its hand-written routine there).
    .byte $FF
course_driver:
    lda $0818
    cmp #13
    beq @screen
    cmp #16
    beq @kept
    cmp #19
    beq @reload
    cmp #22
    beq @extra
    rtl
@screen:
    lda #0
    ldx #7
@plain:
    sta f:$7F8000,x
    dex
    bpl @plain
    lda #3
    sta $7C
    sta $76
    jsr .loword(course_script)
    jsl $81C1AE
    rtl
@kept:
    lda #1
    sta $7D
    jsl $81A0F4
    rtl
@reload:
    stz $7D
    lda #2
    sta $7C
    jsr .loword(course_script)
    jsl $81A0F4
    rtl
@extra:
    lda #1
    sta $0CD7
    stz $0CD8
    stz $76
    jsl $81A0F4
    rtl
; The random bytes the last part draws: count $0123, then marker $8C.
course_script:
    lda #0
    sta f:$7F80F0
    lda #$01
    sta f:$7F80F1
    lda #$23
    sta f:$7F80F2
    lda #$01
    sta f:$7F80F3
    rts
.endif
    .res $81C724 - *, $FF
    STANDIN_AT $C724, standin_rtl
    .res $81CA37 - *, $FF
    STANDIN_AT $CA37, standin_rtl
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: receiver clock
; The satellite receiver and the broadcast clock, rebuilt from their steps at their entries and
; return addresses: the time channel's opening $81:F80C, the per-frame poll $81:F8BB with its
; count restart $81:F999, the directory search $81:F9C8, the detection $81:FA68 and the probe
; $81:FA81.
    .res $81F80C - *, $FF
    .a8
    .i8
    php
    rep #$30
    .a16
    .i16
    lda #$0000
    sta f:$7FFFFA
    lda #$0101
    sta $13D3
    lda #$0800
    sta $13D5
    jsl $81F9C8
    .assert * = $81F826, error, "block $F826"
    bcs @sat_no_entry
    lda $13FE
    sta f:$7FFFF7
    sta $218E
    lda #$0001
    sta $2191
    sta $2192
    plp
    clc
    rtl
@sat_no_entry:
    lda #$5533
    sta f:$7FFFF7
    lda #$AAEE
    sta $218E
    plp
    sec
    rtl
    .a8
    .i8

    .res $81F8BB - *, $FF
    php
    sep #$30
    ldx #$00
    lda $2190
    beq @sat_no_packet
    rep #$20
    .a16
    lda $218E
    cmp f:$7FFFF7
    sep #$20
    .a8
    beq @sat_packet
@sat_no_packet:
    jmp .loword(@sat_count)
@sat_packet:
    lda $2193
    and #$0C
    bne @sat_ack
    .repeat 5
    lda $2192
    .endrepeat
    lda $2192
    cmp #$01
    bne @sat_ack
    lda $2192
    cmp #$01
    bne @sat_ack
    lda $2192
    ora $2192
    ora $2192
    bne @sat_ack
    lda $2192
    lda $2192
    cmp f:$7FFFFF
    beq @sat_same_minute
    nop                 ; (the byte before the call its return address $F913 places)
    jsr $F999
    .assert * = $81F914, error, "block $F914"
@sat_same_minute:
    sta f:$7FFFFF
    lda $2192
    sta f:$7FFFF9
    lda $2192
    sta f:$7FFFF3
    lda $2192
    sta f:$7FFFF2
    lda $2192
    sta f:$7FFFF1
    lda $2192
    lda $2192
    sta f:$7FFFF0
    lda f:$7FFFFC
    bne @sat_ack
    jsr $F999
    .assert * = $81F947, error, "block $F947"
    lda #$01
    sta f:$7FFFFC
@sat_ack:
    lda #$01
    sta $2191
    sta $2192
    .res $81F959 - *, $EA   ; (no-operations up to the exit the game's poll runs into)
@sat_count:
.include "poll_exit_f959.inc"

    .res $81F999 - *, $FF
    pha
    rep #$20
    .a16
    lda #$0000
    sta f:$7FFFFA
    sep #$20
    .a8
    ldx #$01
    pla
    rts

    .res $81F9C8 - *, $FF
    .a16
    .i16
    php
    phb
    sep #$20
    .a8
    rep #$10
    .i16
    lda #$7E
    pha
    plb
    lda $9BF2
    sta $004B
    ldx #$0008
@sat_group:
    rep #$20
    .a16
    lda $9BEC,x
    cmp f:$0013D3
    sep #$20
    .a8
    beq @sat_match
    lda $9BEE,x
    inx
    inx
    inx
    rep #$20
    .a16
    and #$00FF
    tay
    sep #$20
    .a8
    beq @sat_next_group
@sat_skip:
    rep #$20
    .a16
    txa
    clc
    adc #$000D
    tax
    sep #$20
    .a8
    dey
    bne @sat_skip
    bra @sat_next_group
@sat_match:
    lda $9BEE,x
    sta $0047
    stz $0048
    inx
    inx
    inx
@sat_entry:
    rep #$20
    .a16
    lda $9BED,x
    cmp f:$0013D5
    sep #$20
    .a8
    beq @sat_copy
    rep #$20
    .a16
    txa
    clc
    adc #$000D
    tax
    sep #$20
    .a8
    dec $0047
    bne @sat_entry
@sat_next_group:
    dec $004B
    bne @sat_group
    lda #$03
    sta $13C9
    plb
    plp
    sec
    rtl
@sat_copy:
    ldy #$0000
@sat_byte:
    lda $9BEC,x
    sta $13F3,y
    inx
    iny
    cpy #$000D
    bne @sat_byte
    plb
    plp
    clc
    rtl

    .res $81FA68 - *, $FF
    .a8
    .i8
    php
    sep #$20
    rep #$10
    .i16
    lda #$00
    sta f:$7FFFE1
    jsl $81FA81
    .assert * = $81FA77, error, "block $FA77"
    beq @sat_present
    lda #$01
    sta f:$7FFFE1
@sat_present:
    plp
    rtl
    .assert * = $81FA81, error, "probe at $FA81"
    lda #$01
    sta $2194
    lda #$AA
    sta $2188
    lda $2188
    cmp #$AA
    bne @sat_probe_end
    lda #$55
    sta $2188
    lda $2188
    cmp #$55
    bne @sat_probe_end
    lda #$00
    sta $2188
    sta $2189
    sta $218E
    sta $218F
    lda $2188
    ora $2189
    ora $218E
    ora $218F
@sat_probe_end:
    rtl
    .a8
    .i8
.endif

.ifndef VORTLE_FRAME
    .res $81F959 - *, $FF
.include "poll_exit_f959.inc"
.endif

; ---------------------------------------------------------------- bank $82
.segment "BANK82"
.org $828000
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: joypads
; $82:8000 goes on in free space (the two pads' reads do not fit before $82:805F's data).
    .a8
    .i8
    jmp .loword(read_joypads)
.endif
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
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: VRAM clear
; $82:818F: words $0000-$0FFF to $00FC and $1800-$1FFF to $00FF, each byte by a fixed-source DMA
; from the work-RAM byte at $0000 with D on the DMA registers; the fill byte set before each.
.macro CLEAR_PASS vram, breg, count
    lda #vram
    sta $2116
    lda #($08 | (breg << 8))
    sta $00
    stz $02
    stz $04
    lda #count
    sta $05
    sty $420B
.endmacro
    .a8
    .i8
    phd
    lda #$FC
    sta $00
    stz $2115
    rep #$20
    .a16
    lda #$4300
    tcd
    ldy #$01
    CLEAR_PASS $0000, $18, $1000
    stz a:$0000
    sep #$20
    .a8
    lda #$80
    sta $2115
    rep #$20
    .a16
    CLEAR_PASS $0000, $19, $1000
    sep #$20
    .a8
    lda #$FF
    sta a:$0000
    rep #$20
    .a16
    stz $2115
    CLEAR_PASS $1800, $18, $0800
    stz a:$0000
    sep #$20
    .a8
    lda #$80
    sta $2115
    rep #$20
    .a16
    CLEAR_PASS $1800, $19, $0800
    sep #$20
    .a8
    pld
    rtl
    .assert * <= $828232, error, "the VRAM clear runs into $82:8232"
.else
    jmp .loword(fill_vram)
.endif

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
; The end screen's draws of a saved time and a saved five-digit value (the frame image's rebuilt
; work-RAM fill reaches past $82:8259, and nothing of it draws the end screen).
.ifndef VORTLE_FRAME
    .res $828259 - *, $FF
    STANDIN_AT $8259, standin_rtl
.endif
    .res $8283A1 - *, $FF
    STANDIN_AT $83A1, standin_rtl
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: digit tile
; $82:84B2: A indexes the digit-tile table at $82:84BA (the test's tiles: $30 + index).
    .res $8284B2 - *, $FF
    .a8
    .i8
    phx
    tax
    lda f:$8284BA,x
    plx
    rtl
    .assert * = $8284BA, error, "digit tiles at $84BA"
    .repeat 11, k
    .byte $30 + k
    .endrepeat
.endif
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
.ifdef VORTLE_FRAME
; ---------------------------------------------------------------- frame image: bank $82 services
; $82:862C, the sound-effect request: the command in A to `apu_last_command0` and the port-0 ring
; at its write index, the index on modulo 64; P and X (16 bits) pushed and pulled.
    .assert * = $82862C, error, "sound request at $862C"
    php
    rep #$10
    .i16
    phx
    sep #$30
    .a8
    .i8
    sta f:$7E0071
    ldx $65
    sta f:$7E1400,x
    inx
    cpx #$40
    bcc @index
    ldx #$00
@index:
    stx $65
    rep #$10
    .i16
    plx
    plp
    rtl
    .a8
    .i8

; $82:86EB, the frame timers: 23 bytes from $39 every frame, 42 when the divider at $38 passes 0.
    .res $8286EB - *, $FF
    ldx #$16
    dec $38
    bpl @timer
    lda #$0A
    sta $38
    ldx #$29
@timer:
    lda $39,x
    beq @timer_next
    dec $39,x
@timer_next:
    dex
    bpl @timer
    rtl

; $82:8782, the sprite hide: unless `oam_keep`, every sprite's Y byte $F0 (passes of 32) and the
; size bytes 127 down to 1 cleared.
    .res $828782 - *, $FF
    lda $1958
    bne @oam_kept
    lda #$F0
    ldx #$7C
@oam_hide:
    sta $1601,x
    sta $1681,x
    sta $1701,x
    sta $1781,x
    dex
    dex
    dex
    dex
    bpl @oam_hide
    ldx #$7F
    lda #$00
@oam_size:
    stz $1820,x
    dex
    bne @oam_size
@oam_kept:
    rtl

; The joypads' read, reached from $82:8000: the automatic read's end, then each pad's low and
; high byte (no buttons unless the signature bits 0-3 are 0): held, newly pressed, previous.
.macro READ_PAD reg, low_held, low_new, low_prev, high_held, high_new, high_prev
    .local skip
    stz $00
    stz $01
    lda reg
    bit #$0F
    bne skip
    sta $00
    lda reg + 1
    sta $01
skip:
    lda $00
    tay
    eor low_prev
    and $00
    sty low_held
    sta low_new
    sty low_prev
    lda $01
    tay
    eor high_prev
    and $01
    sty high_held
    sta high_new
    sty high_prev
.endmacro
read_joypads:
    lda $4212
    lsr
    bcs read_joypads
    READ_PAD $4218, $24, $26, $2A, $20, $21, $28
    READ_PAD $421A, $25, $27, $2B, $22, $23, $29
    clc
    rtl
.else
    STANDIN_AT $862C, standin_rtl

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
.endif

.ifdef VORTLE_COURSE
; Ours at $82:899B: five 32-byte blocks to $1D20-$1DBF and $1915 raised, then logged.
    .res $82899B - *, $FF
    php
    rep #$30
    .a16
    .i16
    pha
    phx
    phy
    phb
    ldx #.loword(five_blocks)
    ldy #$1D20
    lda #159
    mvn #^five_blocks, #$00
    sep #$20
    .a8
    lda f:$001915
    inc a
    sta f:$001915
    rep #$30
    .a16
    plb
    ply
    plx
    pla
    plp
    STANDIN_AT $899B, standin_rtl
five_blocks:
.repeat 160, i
    .byte <(i * 9 + 4)
.endrepeat
.endif
; A callee of the last set-up step of game mode $0C.
    .res $828BB4 - *, $FF
    STANDIN_AT $8BB4, standin_rtl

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

; Callees of the race handler in bank $82.
    .res $828CF0 - *, $FF
    STANDIN_AT $8CF0, standin_rtl
    .res $828DC7 - *, $FF
    STANDIN_AT $8DC7, standin_rtl
    .res $828E8E - *, $FF
.ifndef VORTLE_RECORDS
    STANDIN_AT $8E8E, standin_rtl_8bit
; The check's tail after its call of the checksum: the checksum spans frames, and one that ends in
; the interpreter returns here from the tree's check (the window it sums is there on the title's
; board).
    .res $828F24 - *, $FF
    sep #$30
    rtl
.else
; The record area's check, rebuilt at $82:8E8E (and $02:8E8E): the header page's title, version
; byte and stamp word against the image's title at $00:FFC0, the version at $81:800C and the
; stamp at $7F:FFF0; a page that differs is cleared and set up with the title and the default
; times. Then the stamp fields and the caller's data bank's $9020 + ($7F:FFF3 AND 7) byte, and
; the checksum.
records_check:
    .a8
    .i8
    ldx #$0F
@title:
    .assert * = $828E90, error, "block $8E90"
    lda f:$00FFC0,x
    .assert * = $828E94, error, "the X0 decodes' block $8E94"
    cmp f:$115700,x
    bne @afresh
    .assert * = $828E9A, error, "block $8E9A"
    dex
    bpl @title
    .assert * = $828E9D, error, "block $8E9D"
    lda f:$115716
    cmp f:$81800C
    bne @afresh
    .assert * = $828EA7, error, "block $8EA7"
    rep #$20
    .a16
    lda f:$7FFFF0
    cmp f:$115710
    beq @fields
@afresh:
    .assert * = $828EB3, error, "block $8EB3"
    rep #$30
    .a16
    .i16
    ldx #$00FE
    lda #$0000
@clear:
    .assert * = $828EBB, error, "block $8EBB"
    sta f:$115700,x
    dex
    dex
    bpl @clear
    .assert * = $828EC3, error, "block $8EC3"
    sep #$10
    .i8
    ldx #$0E
@copy:
    .assert * = $828EC7, error, "block $8EC7"
    lda f:$00FFC0,x
    sta f:$115700,x
    dex
    dex
    bpl @copy
    .assert * = $828ED3, error, "block $8ED3"
    lda #$0004
    sta f:$115720
    sta f:$115723
    sta f:$115726
    sta f:$115729
    lda #$0010
    sta f:$11572C
@fields:
    .assert * = $828EED, error, "block $8EED"
    lda f:$7FFFF0
    sta f:$115710
    lda f:$7FFFF2
    sta f:$115712
    lda f:$7FFFF9
    and #$00FF
    sta f:$115714
    lda f:$81800C
    sta f:$115716
    sep #$20
    .a8
    lda f:$7FFFF3
    and #$07
    tax
    lda $9020,x
    sta f:$115718,x
    .assert * = $828F20, error, "call at $8F20"
    jsl $828F27
    .assert * = $828F24, error, "block $8F24"
    sep #$30
    .assert * = $828F26, error, "RTL at $8F26"
    rtl
.endif
; The record area's checksum, rebuilt at $82:8F27 (and $02:8F27): the 16-bit sum of the 12,288
; bytes of $10-$12:$5000-$5FFF with the pair at $10:5002 preset to $FFFF and $0000, then the sum
; and its complement stored there.
    .res $828F27 - *, $FF
    .a8
    .i8
    rep #$30
    .a16
    .i16
    lda #$0000
    sta f:$105004
    dec a
    sta f:$105002
    stz $00
    ldx #$0FFF
@sum:
    .assert * = $828F3A, error, "block $8F3A"
    lda f:$105000,x
    and #$00FF
    sta $02
    lda f:$115000,x
    and #$00FF
    sta $04
    lda f:$125000,x
    and #$00FF
    clc
    adc $00
    clc
    adc $02
    clc
    adc $04
    sta $00
    dex
    bpl @sum
    .assert * = $828F61, error, "block $8F61"
    sta f:$105004
    eor #$FFFF
    sta f:$105002
    sep #$30
    .a8
    .i8
    .assert * = $828F6E, error, "RTL at $8F6E"
    rtl
    .res $828F6F - *, $FF
.ifndef VORTLE_RECORDS
    STANDIN_AT $8F6F, standin_rtl
.else
; The record update, rebuilt at $82:8F6F (and $02:8F6F), with DB $82: a race time at $084D
; smaller than the best at $11:572C replaces it with its part times, a five-byte result at $0CE5
; larger than $11:5730 replaces that, $085C and $085D telling which; then the stamp bytes, the
; $82:9020 + ($7F:FFF3 AND 7) byte and the checksum.
records_update:
    .a8
    .i8
    phb
    lda #$82
    pha
    plb
    stz $085C
    stz $085D
    lda $084D
    cmp f:$11572C
    beq @second
    .assert * = $828F83, error, "block $8F83"
    bcs @five
    .assert * = $828F85, error, "block $8F85"
    bra @best
@second:
    .assert * = $828F87, error, "block $8F87"
    lda $084E
    cmp f:$11572D
    beq @third
    .assert * = $828F90, error, "block $8F90"
    bcs @five
    .assert * = $828F92, error, "block $8F92"
    bra @best
@third:
    .assert * = $828F94, error, "block $8F94"
    lda $084F
    cmp f:$11572E
    bcs @five
@best:
    .assert * = $828F9D, error, "block $8F9D"
    lda $084D
    sta f:$11572C
    lda $084E
    sta f:$11572D
    lda $084F
    sta f:$11572E
    inc $085C
    ldx #$0B
@parts:
    .assert * = $828FB7, error, "block $8FB7"
    lda $083D,x
    sta f:$115720,x
    dex
    bpl @parts
@five:
    .assert * = $828FC1, error, "block $8FC1"
    ldx #$00
@compare:
    .assert * = $828FC3, error, "block $8FC3"
    lda f:$115730,x
    cmp $0CE5,x
    bcc @record
    .assert * = $828FCC, error, "block $8FCC"
    bne @stamp
    .assert * = $828FCE, error, "block $8FCE"
    inx
    cpx #$05
    bcc @compare
    .assert * = $828FD3, error, "block $8FD3"
    bra @stamp
@record:
    .assert * = $828FD5, error, "block $8FD5"
    ldx #$04
@bytes:
    .assert * = $828FD7, error, "block $8FD7"
    lda $0CE5,x
    sta f:$115730,x
    dex
    bpl @bytes
    .assert * = $828FE1, error, "block $8FE1"
    inc $085D
@stamp:
    .assert * = $828FE4, error, "block $8FE4"
    lda f:$7FFFF0
    sta f:$115710
    lda f:$7FFFF1
    sta f:$115711
    lda f:$7FFFF2
    sta f:$115712
    lda f:$7FFFF9
    sta f:$115716
    lda f:$81800C
    sta f:$115716
    lda f:$7FFFF3
    and #$07
    tax
    lda $9020,x
    sta f:$115718,x
    .assert * = $82901A, error, "call at $901A"
    jsl $828F27
    .assert * = $82901E, error, "block $901E"
    plb
    .assert * = $82901F, error, "RTL at $901F"
    rtl
; The byte each value of ($7F:FFF3 AND 7) stores at $11:5718 + that value.
    .byte $00, $20, $20, $20, $20, $10, $10, $10
.endif
    .res $829028 - *, $FF
    STANDIN_AT $9028, standin_rtl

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
.ifdef VORTLE_MODES
    ; The mode machine's mode $03 takes the one-row list: the loader runs inside the dispatcher's
    ; long call, where the interpreter cannot stop at the frame's end, so its work must end
    ; within the frame the set-up starts in, as the interpreter alone ends it.
    .word $0000, $00BC, $00C0, $00C0, $001C, $00F8, $0000, $0000
.else
    .word $0000, $00BC, $00C0, $00CC, $001C, $00F8, $0000, $0000
.endif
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

; Ours: the two expansion entries called by near calls from their own bank, as the loader calls
; them: set 0 into $7E:4000, then set 2 into the palette buffer. Entered by JSL with 8-bit A
; and index registers.
expand_both:
    rep #$20
    .a16
    stz $00
    sep #$30
    .a8
    jsr $8BFE
    rep #$20
    .a16
    lda #$0002
    sta $00
    sep #$30
    .a8
    jsr $8BD8
    rtl

; ---------------------------------------------------------------- bank $8A
; The byte the mode $0C handler's 8-bit-accumulator, 16-bit-index decoding subtracts: $CA:2C95 +
; $A907 is $CA:D59C, the ROM of bank $8A.
.segment "BANK8A"
.org $8A8000
    .res $8AD59C - *, $FF
    .byte $30

; ---------------------------------------------------------------- bank $9B
.ifdef VORTLE_COURSE
; ---------------------------------------------------------------- bank $8C
; The test's course, 4 KiB of cells: $80 at every eleventh from cell 3, the rest small values
; (some of them the separator 9).
.segment "BANK8C"
.org $8C8000
course_cells:
.repeat 4096, i
    .byte (i .mod 11 = 3) * $80 + (i .mod 11 <> 3) * ((i * 5 + 1) & $3F)
.endrepeat
.endif

.segment "BANK9B"
.org $9B8000
; 4 KiB the upload sends: byte i is (5i + i / 256) mod 256.
.repeat 4096, i
    .byte <(i * 5 + (i >> 8))
.endrepeat
    .byte "VORTLE SHAPE BANK 9B"

; ---------------------------------------------------------------- graphics sets
; The two streams the reset code copies to $7F:8000 (set 0) and $7F:A000 (set 2): set 0 expands
; to 256 bytes in eight literal runs of 32; set 2 to 132, four runs of 32 and a fill of four.
; Small enough that a mode's whole load ends within the frame that starts it.
.segment "BANK97"
.org $978000
graphics_set0:
.repeat 8, r
    .byte $1F
.repeat 32, i
    .byte <(r * 37 + i * 5 + 1)
.endrepeat
.endrepeat
    .byte $FF
graphics_set0_end:
graphics_set2:
.repeat 4, r
    .byte $1F
.repeat 32, i
    .byte <(r * 19 + i * 3 + 7)
.endrepeat
.endrepeat
    .byte $23, $AA, $FF
graphics_set2_end:

; ---------------------------------------------------------------- sound program sets
; Set 5 ($98:8000), for the bank steps: a block of 32,780 bytes to $1000 whose data runs from
; offset 4 over $98:FFFF (after a data byte: on at $99:8000, offset 0); a block of 32,744 bytes
; to $1000 from $99:8014, ending at offset $7FFB; then a header at offsets $7FFC-$7FFF, so that
; the block's first data byte lies at offset $8000, read without the step from $9A:0000 (work
; RAM), as are its second byte and the last header after it, which the tests place there.
; Data byte i of the first block is (3i + i / 256) mod 256, of the second (5i + 1) mod 256.
.segment "BANK98"
.org $988000
    .word $800C, $1000
.repeat $7FFC, i
    .byte <(i * 3 + (i >> 8))
.endrepeat
.segment "BANK99"
.org $998000
.repeat 16, j
    .byte <(($7FFC + j) * 3 + (($7FFC + j) >> 8))
.endrepeat
    .word $7FE8, $1000
.repeat $7FE8, i
    .byte <(i * 5 + 1)
.endrepeat
    .word 2, $0400
    .assert * = $9A0000, error, "set 5's third header ends at $99:FFFF"

; Set 2 ($9D:8000), the reset's second program: 10 bytes to $0400 (puts $2A on port 0 after a
; pause that leaves the start's echo on port 0 for the CPU to see, and waits), then the start at
; $0400.
.segment "BANK9D"
.org $9D8000
    .word 10, $0400
    .byte $CD, $00, $1D, $D0, $FD          ; mov x,#0 ; dec x ; bne: 1,500 cycles for the echo
    .byte $8F, $2A, $F4, $2F, $FE          ; mov $F4,#$2A ; bra self
    .word 0, $0400

; Set 0: 300 bytes to $0300 (a program that, after a pause that leaves the start's echo on port 0
; for the CPU to see, puts $A5 and $5A on its ports 1 and 0, clears the four ports once the CPU shows $E7 on port 0, and goes back to the boot program once the CPU
; shows $FF there), 253 bytes to $0600 (last index $FC), 17 to $0700 (last index $10), then the
; start at $0300.
.segment "BANK9E"
.org $9E8000
    .word 300, $0300
    .byte $CD, $00, $1D, $D0, $FD          ; mov x,#0 ; dec x ; bne: 1,500 cycles for the echo
    .byte $8F, $A5, $F5, $8F, $5A, $F4     ; mov $F5,#$A5 ; mov $F4,#$5A
    .byte $E4, $F4, $68, $E7, $D0, $FA     ; wait: mov a,$F4 ; cmp a,#$E7 ; bne wait
    .byte $8F, $00, $F4, $8F, $00, $F5     ; the four ports 0
    .byte $8F, $00, $F6, $8F, $00, $F7
    .byte $E4, $F4, $68, $FF, $D0, $FA     ; wait: mov a,$F4 ; cmp a,#$FF ; bne wait
    .byte $5F, $C0, $FF                    ; jmp $FFC0
.repeat 262, i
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
    ; Sound program 6 (mode $12's): no block, the start address at once.
    .word 0, $0300
    .res $9CD800 - *, $FF
    .word 0, $0300
