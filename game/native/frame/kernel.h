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

// --- shared services of the frame machinery ---

// The sound-effect request ($82:862C's body): A's low byte into the port-0 command ring at its
// write index (advanced modulo 64) and into WRAM $0071; A, X, Y and P kept. Ends with the RTL of
// the caller's JSL, whose bytes the caller pushed.
uint32_t native_sfx_request();
// The pseudo-random byte ($81:A304's body) into A's low byte, from the latched H/V counters, the
// frame counter and the broadcast clock, the caller's carry entering the first addition. RTL.
uint32_t native_random_byte();
// The tens of value stored at data bank:tens_at, the units left in A's low byte and given back;
// C clear, N and Z from the last compare with 10. No stack use.
uint8_t native_split_tens(uint8_t value, uint16_t tens_at);

// --- graphics data decompressor ---

// The game's unpacking loop ($82:8C22): entered with M = 1, the packed stream's 24-bit address
// at DP $08-$0A and the destination base at DP $00-$02, the entry routine's caller's return
// bytes on the stack. Unpacks commands until the end byte $FF, then leaves with 8-bit index
// registers and an RTS (its result).
uint32_t native_decompress_to_wram();

// --- sound-command queues and video memory ---

// One step of sound port n's (0-2) command queue, as the NMI routine runs it: a pending command
// (DP $6D + n) waits for the sound program's echo on APUIO n, is then cleared (port and DP) and
// the read index (DP $69 + n) advances; with nothing pending, the next nonzero ring byte
// (WRAM $1400 + 64n) is taken from the ring and sent.
void native_apu_queue_step(uint8_t n);
// APUIO2 = WRAM $198A, then the game's RTS (its result).
uint32_t native_apu_port2_send();
// Fills the low bytes of `count` video-memory words from `addr` with the byte at WRAM $0000 by
// DMA channel 0 (the caller set D = $4300, the channel's registers); count 0 is 65,536. With
// `wide` the game's 16-bit store also clears $2116 before VMADD is written.
void native_vram_dma_fill(uint16_t addr, bool wide, uint16_t count);
// The tile-block queue builder $80:B435 called with DP $00 = vram, DP $02-$04 = $80:src,
// DP $10-$11 = count and the return bytes ret.
void native_queue_vram_copy(uint16_t vram, uint16_t src, uint16_t count, uint16_t ret);

// The text queue's body ($80:B2DE, $80:B2DA): the tile string at string24 (header: rows in the
// high nibble, columns in the low, then the tiles row by row) as one upload record per row at the
// queue's end, each tile the word (DP $0F << 8) | tile, the rows from the VRAM word address at
// DP $00-$01 (advanced $20 a row). X and Y kept. A header nibble of 0 queues nothing; a row that
// would reach $7F:4000 is dropped as the tile-block builders drop theirs.
void native_text_block_queue(uint32_t string24);
// DP $00 and $02 set with a 16-bit accumulator, then 8 bits again (N and Z from the second).
void native_set_text_args(uint16_t vram, uint16_t string);

// Tile-block records that did not fit below the course buffer at $7F:4000 and were dropped.
extern uint64_t native_tile_queue_dropped;
// A tile record for VRAM `vram` at queue offset `at` that would reach the course buffer at
// $7F:4000: counted in native_tile_queue_dropped and reported (capped).
void native_tile_queue_drop(uint16_t vram, uint16_t at);
void native_kernel_reset_for_tests();

// --- sound program upload ---

// The game's $82:8593 in the native engine: program X (0-6) of the pointer tables at $82:857E,
// $82:8585, $82:858C sent to the sound unit through its boot program's port handshake; entered
// by JSL, ends with the RTL.
uint32_t native_spc_upload_ipl();
// The handshake itself for the program at DP $00-$02 (the game's code from $82:85AA); keeps the
// data bank and P as they were on entry.
void native_spc_ipl_transfer();
// Master cycles after which a wait on the sound unit gives up (two emulated seconds).
constexpr uint64_t kSoundWaitLimit = 2ull * 21477272ull;
// Polls until ready(want) holds or two emulated seconds passed; then a "[native]" line names the
// waiting routine's address and what it waited for, and it gives false.
bool native_sound_wait(uint32_t site24, const char* what, bool (*ready)(uint16_t), uint16_t want);

// --- top level ---

// The reset's stretches, the whole reset, one main-loop turn (a pass when the frame flag WRAM
// $0817 is set) and one pass unconditionally; the native engine's runners start them.
extern "C" {
void ResetBoot4a();
void ResetBoot4aSpc();
void ResetBoot4b();
void ResetBootAll();
void MainLoopTurn();
void MainLoopFrame4();
}
// The runners' record of the kernel's routines (reset, main-loop turn, main program, NMI, IRQ,
// sound upload), installed with the routine table.
void native_kernel_install_entry_points();
