; Self-checking cartridge for the 65816 interpreter core: what the instruction vectors do not
; reach. Interrupts (NMI over IRQ, emulation-mode entries with the emulation frame and vectors
; and RTIs that pull no PB), WAI with I set and clear, BRK and COP in both modes, MVN/MVP with A = 0 and $FFFF
; (with an IRQ in the middle of a long move), decimal edge cases, and a final STP.
;
; Result word at $7E:0000: $600D when every check passed, else the number of the first failed
; check. Interrupt requests come from the test harness through a mailbox in work RAM: the
; cartridge writes the delay in steps to $0006 (word), then the kind to $0004 (bit 0 IRQ,
; bit 1 NMI); the harness raises the requests that many steps after the kind was written.
.include "snes.inc"
.p816
.smart

SNES_HEADER "CPU CORE TEST", $20, $07, $00

RESULT     = $0000
REQ_KIND   = $0004
REQ_DELAY  = $0006

; Variables in the direct page (D = 0 throughout).
seq        = $10      ; counts interrupt and exception entries
nmi_count  = $11
irq_count  = $12
nmi_seq    = $13
irq_seq    = $14
nmi_pb     = $15
irq_pb     = $16
irq_pcl    = $17
irq_pch    = $18
brk_count  = $19
brk_p_in   = $1A      ; P inside the handler
brk_p      = $1B      ; P as pushed
brk_pcl    = $1C
brk_pch    = $1D
brk_pb     = $1E
cop_count  = $1F
cop_p_in   = $20
cop_p      = $21
cop_pcl    = $22
cop_pch    = $23
cop_pb     = $24
brke_count = $25
brke_p_in  = $26
brke_p     = $27
brke_pcl   = $28
brke_pch   = $29
tmp        = $2A
irqe_p     = $2B      ; P pushed by an IRQ in emulation mode
nmie_p     = $2C      ; P pushed by an NMI in emulation mode

; FAIL num: store the check number as the result and stop. Works in any mode and data bank.
.macro FAIL num
    sep #$20
    .a8
    lda #<(num)
    sta f:$7E0000
    lda #>(num)
    sta f:$7E0001
    stp
.endmacro

; EXPECT8 value, num: 8-bit A must equal value.
.macro EXPECT8 value, num
    .a8
    cmp #value
    beq :+
    FAIL num
:
.endmacro

; EXPECT16 value, num: 16-bit A must equal value.
.macro EXPECT16 value, num
    .a16
    cmp #value
    beq :+
    FAIL num
:
.endmacro

; FLAGS mask, value, num: the P pushed just before (php) masked with mask must equal value.
; Leaves A 8-bit.
.macro FLAGS mask, value, num
    sep #$20
    .a8
    pla
    and #mask
    EXPECT8 value, num
.endmacro

; REQUEST kind, delay: ask the harness for an interrupt (A 8-bit, DB = 0).
.macro REQUEST kind, delay
    .a8
    lda #<(delay)
    sta REQ_DELAY
    lda #>(delay)
    sta REQ_DELAY+1
    lda #kind
    sta REQ_KIND
.endmacro

.segment "CODE"
reset:
    NATIVE_START
    ldx #$003E
:   stz $00,x
    dex
    dex
    bpl :-
    sep #$20
    .a8
    phk
    plb

; ---- BRK in native mode, from bank $80: native frame, vector $FFE6 --------------------------
    jml $800000 + brk_native_far
brk_native_far:
    sed
    brk $42
brk_native_ret:
    cld
    jml brk_native_done
brk_native_done:
    lda brk_count
    EXPECT8 1, 1
    lda brk_pb
    EXPECT8 $80, 2
    lda brk_pcl
    EXPECT8 <brk_native_ret, 3
    lda brk_pch
    EXPECT8 >brk_native_ret, 4
    lda brk_p
    and #$08
    EXPECT8 $08, 5            ; D as it was
    lda brk_p_in
    and #$0C
    EXPECT8 $04, 6            ; handler: I set, D clear

; ---- COP in native mode, from bank $80: vector $FFE4 -------------------------------------------
    jml $800000 + cop_native_far
cop_native_far:
    cop $11
cop_native_ret:
    jml cop_native_done
cop_native_done:
    lda cop_count
    EXPECT8 1, 7
    lda cop_pb
    EXPECT8 $80, 8
    lda cop_pcl
    EXPECT8 <cop_native_ret, 9
    lda cop_pch
    EXPECT8 >cop_native_ret, 10

; ---- BRK in emulation mode: PC and P (bit 4 set), no PB, vector $FFFE --------------------------
    sec
    xce
    .a8
    .i8
    ldx #$F0
    txs
    sed
    brk $00
    nop                       ; the handler's RTI returns here, after the signature byte
brke_ret:
    cld
    lda brke_count
    EXPECT8 1, 20
    lda brke_pcl
    EXPECT8 <(brke_ret - 1), 21
    lda brke_pch
    EXPECT8 >(brke_ret - 1), 22
    lda brke_p
    and #$18
    EXPECT8 $18, 23           ; bit 4 and D set in the pushed P
    lda brke_p_in
    and #$0C
    EXPECT8 $04, 24
    tsx
    txa
    EXPECT8 $F0, 25           ; the handler left the stack as it found it

; ---- COP in emulation mode, from bank $80: PC and P (bit 4 set), vector $FFF4 -----------------
; The handler's RTI pulls P and PC only, so the program goes on in bank 0, the ROM's mirror of
; bank $80.
    jml $800000 + cop_emu_far
cop_emu_far:
    cop $22
cop_emu_ret:
    phk
    pla
    EXPECT8 $00, 31           ; RTI pulled no PB
    lda cop_count
    EXPECT8 2, 30
    lda cop_pcl
    EXPECT8 <cop_emu_ret, 32
    lda cop_pch
    EXPECT8 >cop_emu_ret, 33
    lda cop_p
    and #$30
    EXPECT8 $30, 34
    tsx
    txa
    EXPECT8 $F0, 35

; ---- REP #$30 in emulation mode leaves M and X at 1 -------------------------------------------
    rep #$30
    .a8
    .i8
    php
    FLAGS $30, $30, 36

; ---- IRQ and NMI in emulation mode, from bank $80: PC and P (bit 4 clear), vectors $FFFE and
; $FFFA; each RTI pulls P and PC only, so the program goes on in bank 0.
    cli
    jml $800000 + emu_irq_far
emu_irq_far:
    REQUEST 1, 2
    nop
    nop
    nop
    nop
    phk
    pla
    EXPECT8 $00, 46           ; the IRQ's RTI pulled no PB
    REQUEST 2, 2
    nop
    nop
    nop
    nop
    sei
    lda irq_count
    EXPECT8 1, 40
    lda nmi_count
    EXPECT8 1, 41
    lda irqe_p
    and #$10
    EXPECT8 $00, 42           ; a hardware interrupt pushes the break bit clear
    lda nmie_p
    and #$10
    EXPECT8 $00, 43
    lda brke_count
    EXPECT8 1, 44             ; the shared IRQ/BRK vector told the IRQ from a BRK
    tsx
    txa
    EXPECT8 $F0, 45

; ---- NMI wins over IRQ (native) -----------------------------------------------------------------
    clc
    xce
    rep #$10
    .i16
    ldx #$1FFF
    txs
    sep #$10
    .i8
    stz seq
    cli
    REQUEST 3, 2
    nop
    nop
    nop
    nop
    nop
    nop
    sei
    lda nmi_count
    EXPECT8 2, 50
    lda irq_count
    EXPECT8 2, 51
    lda nmi_seq
    EXPECT8 1, 52             ; NMI first
    lda irq_seq
    EXPECT8 2, 53             ; IRQ after the NMI's RTI

; ---- WAI with I set: the request ends the wait, no interrupt, the next instruction runs ---------
    lda irq_count
    sta tmp
    REQUEST 1, 3
    wai
    lda irq_count
    cmp tmp
    beq :+
    FAIL 60
:   cli                       ; the request is still posted: taken now
    nop
    nop
    sei
    lda tmp
    inc a
    cmp irq_count
    beq :+
    FAIL 61
:

; ---- WAI with I clear: the IRQ is taken and returns after the WAI -------------------------------
    lda irq_count
    sta tmp
    REQUEST 1, 3
    cli
    wai
after_wai:
    sei
    lda tmp
    inc a
    cmp irq_count
    beq :+
    FAIL 62
:   lda irq_pcl
    EXPECT8 <after_wai, 63
    lda irq_pch
    EXPECT8 >after_wai, 64

; ---- MVN and MVP with A = 0: exactly one byte ---------------------------------------------------
    lda #$11
    sta f:$7E2000
    lda #$22
    sta f:$7E2001
    lda #$00
    sta f:$7F3000
    sta f:$7F3001
    rep #$30
    .a16
    .i16
    lda #$0000
    ldx #$2000
    ldy #$3000
    mvn #$7E, #$7F
    EXPECT16 $FFFF, 70
    txa
    EXPECT16 $2001, 71
    tya
    EXPECT16 $3001, 72
    sep #$20
    .a8
    phb
    pla
    EXPECT8 $7F, 73
    lda f:$7F3000
    EXPECT8 $11, 74
    lda f:$7F3001
    EXPECT8 $00, 75
    rep #$20
    .a16
    lda #$0000
    ldx #$2001
    ldy #$3001
    mvp #$7E, #$7F
    EXPECT16 $FFFF, 76
    txa
    EXPECT16 $2000, 77
    tya
    EXPECT16 $3000, 78
    sep #$20
    .a8
    lda f:$7F3001
    EXPECT8 $22, 79
    phk
    plb

; ---- MVN with A = $FFFF: 65,536 bytes, interrupted by an IRQ -------------------------------------
    ; An overlapping upward copy inside bank $7F spreads the first byte over the whole bank.
    lda #$A5
    sta f:$7F0000
    lda #$5A
    sta f:$7FFFFF
    sta f:$7F8000
    lda irq_count
    sta tmp
    REQUEST 1, 1000
    cli
    rep #$30
    .a16
    .i16
    lda #$FFFF
    ldx #$0000
    ldy #$0001
mvn_site:
    mvn #$7F, #$7F
    sei
    EXPECT16 $FFFF, 80
    txa
    EXPECT16 $0000, 81
    tya
    EXPECT16 $0001, 82
    sep #$20
    .a8
    phk
    plb
    lda f:$7FFFFF
    EXPECT8 $A5, 83
    lda f:$7F8000
    EXPECT8 $A5, 84
    lda f:$7F0000
    EXPECT8 $A5, 85
    lda tmp
    inc a
    cmp irq_count
    beq :+
    FAIL 86
:   lda irq_pcl
    EXPECT8 <mvn_site, 87     ; the IRQ came between two bytes of the move
    lda irq_pch
    EXPECT8 >mvn_site, 88

; ---- MVP with A = $FFFF: 65,536 bytes downward ------------------------------------------------
    ; An overlapping downward copy spreads the last byte of bank $7F over the whole bank.
    lda #$3C
    sta f:$7FFFFF
    lda #$5A
    sta f:$7F0000
    sta f:$7F8000
    rep #$30
    .a16
    .i16
    lda #$FFFF
    ldx #$FFFF
    ldy #$FFFE
    mvp #$7F, #$7F
    EXPECT16 $FFFF, 110
    txa
    EXPECT16 $FFFF, 111
    tya
    EXPECT16 $FFFE, 112
    sep #$20
    .a8
    phk
    plb
    lda f:$7F0000
    EXPECT8 $3C, 113
    lda f:$7F8000
    EXPECT8 $3C, 114
    lda f:$7FFFFF
    EXPECT8 $3C, 115

; ---- Decimal mode -------------------------------------------------------------------------------
    sed
    rep #$20
    .a16
    clc
    lda #$0999
    adc #$0001
    php
    EXPECT16 $1000, 90
    FLAGS $C3, $00, 91        ; N V Z C clear
    rep #$20
    .a16
    sec
    lda #$1000
    sbc #$0001
    php
    EXPECT16 $0999, 92
    FLAGS $C3, $01, 93        ; C set (no borrow)
    clc
    lda #$99
    adc #$01
    php
    EXPECT8 $00, 94
    FLAGS $C3, $03, 95        ; Z and C
    sec
    lda #$00
    sbc #$01
    php
    EXPECT8 $99, 96
    FLAGS $C3, $80, 97        ; N, borrow
    clc
    lda #$79
    adc #$10
    php
    EXPECT8 $89, 98
    FLAGS $C3, $C0, 99        ; N and V (from the sum before the high digit's adjustment)
    cld

; ---- All passed ---------------------------------------------------------------------------------
    sep #$20
    .a8
    lda #<RESULT_PASS
    sta f:$7E0000
    lda #>RESULT_PASS
    sta f:$7E0001
    stp

; ---- Handlers -----------------------------------------------------------------------------------
; Native-frame handlers see, after php and pha: 1,s A, 2,s own P, 3,s pushed P, 4,s PCL,
; 5,s PCH, 6,s PB.
nmi_handler:
    php
    sep #$20
    .a8
    pha
    inc seq
    lda seq
    sta nmi_seq
    lda 6,s
    sta nmi_pb
    inc nmi_count
    pla
    plp
    rti

irq_handler:
    php
    sep #$20
    .a8
    pha
    inc seq
    lda seq
    sta irq_seq
    lda 4,s
    sta irq_pcl
    lda 5,s
    sta irq_pch
    lda 6,s
    sta irq_pb
    inc irq_count
    pla
    plp
    rti

brk_native_handler:
    php
    sep #$20
    .a8
    pha
    lda 2,s
    sta brk_p_in
    lda 3,s
    sta brk_p
    lda 4,s
    sta brk_pcl
    lda 5,s
    sta brk_pch
    lda 6,s
    sta brk_pb
    inc brk_count
    pla
    plp
    rti

cop_handler:
    php
    sep #$20
    .a8
    pha
    lda 2,s
    sta cop_p_in
    lda 3,s
    sta cop_p
    lda 4,s
    sta cop_pcl
    lda 5,s
    sta cop_pch
    lda 6,s
    sta cop_pb
    inc cop_count
    pla
    plp
    rti

; Emulation-mode frames: PCH, PCL, P on the stack. After pha: 1,s A, 2,s P, 3,s PCL, 4,s PCH.
; IRQ and BRK share $FFFE; bit 4 of the pushed P tells a BRK.
irq_brk_emu_handler:
    .a8
    pha
    lda 2,s
    and #$10
    bne brk_emu
    lda 2,s
    sta irqe_p
    inc irq_count
    pla
    rti
brk_emu:
    php
    pla
    sta brke_p_in
    lda 2,s
    sta brke_p
    lda 3,s
    sta brke_pcl
    lda 4,s
    sta brke_pch
    inc brke_count
    pla
    rti                       ; to the byte after the signature: the NOP

nmi_emu_handler:
    .a8
    pha
    lda 2,s
    sta nmie_p
    inc nmi_count
    pla
    rti

cop_emu_handler:
    .a8
    pha
    lda 2,s
    sta cop_p
    lda 3,s
    sta cop_pcl
    lda 4,s
    sta cop_pch
    inc cop_count
    pla
    rti

; Vectors this core must never use.
wrong_vector:
    FAIL 200

; Native and emulation vectors.
.segment "VECTORS"
    .word $0000, $0000                ; $FFE0
    .word .loword(cop_handler)        ; $FFE4 native COP
    .word .loword(brk_native_handler) ; $FFE6 native BRK
    .word .loword(wrong_vector)       ; $FFE8 ABORT
    .word .loword(nmi_handler)        ; $FFEA native NMI
    .word .loword(wrong_vector)       ; $FFEC
    .word .loword(irq_handler)        ; $FFEE native IRQ
    .word .loword(wrong_vector)       ; $FFF0
    .word .loword(wrong_vector)       ; $FFF2
    .word .loword(cop_emu_handler)    ; $FFF4 emulation COP
    .word .loword(wrong_vector)       ; $FFF6
    .word .loword(wrong_vector)       ; $FFF8 emulation ABORT
    .word .loword(nmi_emu_handler)    ; $FFFA emulation NMI
    .word .loword(reset)              ; $FFFC RESET
    .word .loword(irq_brk_emu_handler) ; $FFFE emulation IRQ and BRK
