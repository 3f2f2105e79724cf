; The course column streamers' small pieces of the two timed runs as 65816 code at the game's
; addresses, for the differential runs of their hand-written forms: per mode the attribute
; writer ($80:DB7B, $80:EE40), the column blank ($80:DBC6, $80:EE8B), the record copy ($80:DBD8,
; $80:EE9D) and the segment pointer ($80:DBF1, $80:EEB0), with the lane ring pointer ($80:F901)
; they call. Each `.assert` pins an entry or a return site the game's code pushes. The segment
; and attribute pointer tables, the ring table and the segments themselves are put in by the
; test.
.include "snes.inc"
.p816
.smart
.include "lane_cell_read.inc"

SNES_HEADER "TIMED STREAMS GAME", $30, $07, $00

; The attribute writer: rings 0-3 of ring column DP $0F take the next four bytes of the
; segment's attribute list; the third also fills the six item rings ($3B for 0).
.macro ATTR_WRITER lo, hi, ret
    ldx $027D
    lda lo,x
    sta $09
    lda hi,x
    sta $0A
    lda #$00
    sta $0E
@ring:
    ldy $0E
    jsr $F901
    .assert * - 1 = ret, error, "attribute writer: ring pointer return"
    ldy $09C3
    lda ($09),y
    inc $09C3
    ldy $0F
    sta ($03),y
    sta $10
    inc $0E
    lda $0E
    cmp #$03
    bne @next
    lda $10
    bne @item
    lda #$3B
@item:
    sta $0B53,y
    sta $0B93,y
    sta $0BD3,y
    sta $0C13,y
    sta $0C53,y
    sta $0C93,y
@next:
    lda $0E
    cmp #$04
    bne @ring
    rts
.endmacro

; The column buffer's 15 words blank, from offset $1E down to 2.
.macro COLUMN_BLANK
    rep #$20
    .a16
    ldx #$1E
    lda #$00FC
@fill:
    sta $7F000C,x
    dex
    dex
    bne @fill
    sep #$20
    .a8
    rts
.endmacro

; The record's words from start offset X into the column buffer, until X = $1E; mode $09 masks
; each word.
.macro RECORD_COPY masked
    rep #$20
    .a16
@word:
    iny
    iny
    lda ($05),y
.if masked
    and #$20FF
    ora #$0800
.endif
    sta $7F000E,x
    inx
    inx
    cpx #$1E
    bne @word
    sep #$20
    .a8
    rts
.endmacro

.macro SEGMENT_POINTER lo, hi
    lda lo,x
    sta $05
    lda hi,x
    sta $06
    rts
.endmacro

.segment "CODE"
.org $8000
reset:
    bra reset
    .a8
    .i8

.res $DB7B - *, $FF
attrs_09:
    ATTR_WRITER $D30D, $D316, $DB90
    .assert * = $DBC6, error, "column blank 09: entry"
blank_09:
    COLUMN_BLANK
    .assert * = $DBD8, error, "record copy 09: entry"
copy_09:
    RECORD_COPY 1
    .assert * = $DBF1, error, "segment pointer 09: entry"
segment_09:
    SEGMENT_POINTER $D2FB, $D304
    .assert * = $DBFC, error, "segment pointer 09: end"

.res $EE40 - *, $FF
attrs_14:
    ATTR_WRITER $E02F, $E040, $EE55
    .assert * = $EE8B, error, "column blank 14: entry"
blank_14:
    COLUMN_BLANK
    .assert * = $EE9D, error, "record copy 14: entry"
copy_14:
    RECORD_COPY 0
    .assert * = $EEB0, error, "segment pointer 14: entry"
segment_14:
    SEGMENT_POINTER $E00D, $E01E
    .assert * = $EEBB, error, "segment pointer 14: end"

.res $F901 - *, $FF
lane_pointer:
    LANE_POINTER

SNES_VECTORS reset, reset, reset, reset, reset
