// The native engine's kernel pieces that many hand-written routines share: the computed control
// transfers and stack moves the game makes outside plain calls (jump tables, RTI, 16-bit pulls,
// the indirect indexed operand, the exit into the receiver's BIOS) and its arithmetic sequences
// (the 16 x 16-bit multiply over the console's 8 x 8-bit multiplier, the weighted digit sum, the
// split of a byte into decimal digits).
//
// None of them has a row in the routine table: other hand-written routines call them as plain
// functions. They work on NativeRegs and reach memory only through native_read8/native_write8,
// and they push and pull the game's own return bytes where the game's code makes a call.
#pragma once
#include <cstdint>

// --- control flow and the stack ---

// (data bank << 16 | the word at direct page $03) + Y, kept to 24 bits: the game's (dp),Y on
// DP $03, whose carry reaches the bank.
uint32_t native_dp3_plus_y();
// The game's 16-bit PLX/PLY: low byte, then high byte (S += 2).
uint16_t native_pull16();
// The game's RTI: P pulled and applied, then the three return bytes pulled (S += 4). PB stays:
// the hand-written caller returns to its own caller. Gives the last byte pulled.
uint32_t native_rti();
// The game's ASL; TAX; JMP (table,X): C = bit 7 of the index, X and A's low byte = the doubled
// index (8 bits), then a jump to the table's bank : its word at X. A target without a routine is
// noted with the site. Gives 1 when a routine ran, else 0; the caller returns at once.
uint32_t native_jump_indexed(uint32_t table24, uint8_t index, uint32_t site24);
// The game's exit into the receiver's BIOS from the site (the end screen's $80:9CFE or the
// after-end screen's $80:9F3A). The port layer's restart hook is asked first; when it takes the
// exit, nothing else happens. Gives 1 when a routine ran or a restart was requested, else 0.
uint32_t native_bios_exit(uint32_t site24);

// The port layer's answer to a BIOS exit: 1 when it requested a restart of the game instead
// (having set M and pulled the caller's two return bytes), 0 when it changed nothing. Null
// answers 0. The port shell installs it.
extern int (*native_bios_exit_restart_hook)(uint32_t site24);

// --- arithmetic ---

// The return bytes of the four JSR to the multiplier's delay routine in one copy of the game's
// multiply.
struct MulReturnSet {
  uint16_t ret[4];
};
extern const MulReturnSet kMulReturns_80_B98E;  // factors DP $00/$02, product DP $04-$07
extern const MulReturnSet kMulReturns_80_B9FA;  // factors DP $60/$62, product DP $64-$67

// The 32-bit product of the 16-bit words at DP f1 and DP f2 into DP r..r+3 (low byte first),
// from four products of the console's multiplier.
void native_mul16_dp(uint8_t f1, uint8_t f2, uint8_t r, const MulReturnSet& returns);
// WRMPYA = a, WRMPYB = b through A's low byte, then the game's JSR to its delay routine (return
// bytes ret).
void native_hw_mul8_start(uint8_t a, uint8_t b, uint16_t ret);
// DP $10-$13 += value x weight, through the game's JSL $80:B98E (return bytes $80:site) and
// JSR $80:A113 (return bytes site + 3).
void native_accumulate_weighted_byte(uint8_t value, uint16_t weight, uint16_t site);
// The byte at data bank:ones |= value mod 10, the byte at data bank:tens |= value div 10.
void native_or_decimal_digits(uint8_t value, uint16_t tens, uint16_t ones);

// --- graphics data decompressor ---

// The game's unpacking loop ($82:8C22): entered with M = 1, the packed stream's 24-bit address
// at DP $08-$0A and the destination base at DP $00-$02, the entry routine's caller's return
// bytes on the stack. Unpacks commands until the end byte $FF, then leaves with 8-bit index
// registers and an RTS (its result).
uint32_t native_decompress_to_wram();
