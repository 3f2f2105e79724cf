// HG51B instruction words for CX4 tests, from their fields: group in bits 10-15, the shift
// select or far bit in bits 8-9, the operand in bits 0-7 (bits 0-9 for a data ROM index).
#pragma once
#include <cstdint>

namespace hg51b {

// The group goes in bits 10-15 and the low field is cut to 10 bits, so jmp(5) is 2 << 10 | 5 =
// 0x0805.
constexpr uint16_t word(unsigned group, unsigned low10) { return (uint16_t)(group << 10 | (low10 & 0x3FF)); }
// HI fills bits 8-15 at once, so 0x24 is group 9 with select 0 and 0x25 is group 9 with select 1.
constexpr uint16_t op8(unsigned hi, unsigned imm) { return (uint16_t)(hi << 8 | (imm & 0xFF)); }

// The far flag is bit 9, so jmp(5, true) is 0x0A05.
constexpr uint16_t jmp(unsigned pc, bool far = false) { return word(2, (far ? 0x200 : 0) | pc); }
constexpr uint16_t jz(unsigned pc) { return word(3, pc); }
constexpr uint16_t wait() { return word(7, 0); }
// skip_v(1) encodes as 0x2401.
constexpr uint16_t skip_v(unsigned v) { return op8(0x24, v); }
constexpr uint16_t skip_c(unsigned v) { return op8(0x25, v); }
constexpr uint16_t skip_z(unsigned v) { return op8(0x26, v); }
constexpr uint16_t call(unsigned pc, bool far = false) { return word(10, (far ? 0x200 : 0) | pc); }
constexpr uint16_t ret() { return word(15, 0); }
constexpr uint16_t inc_bus_address() { return word(16, 0); }
constexpr uint16_t mov_a(unsigned operand) { return op8(0x60, operand); }        // A = operand
constexpr uint16_t mov_bus_data(unsigned operand) { return op8(0x61, operand); }
constexpr uint16_t ld_a(unsigned imm) { return op8(0x64, imm); }
constexpr uint16_t ld_bus_address(unsigned imm) { return op8(0x66, imm); }
constexpr uint16_t ld_p(unsigned imm) { return op8(0x67, imm); }
constexpr uint16_t ld_p_high(unsigned imm) { return op8(0x7D, imm); }
// The index takes all 10 low bits, 0 to 1023.
constexpr uint16_t rdrom(unsigned index) { return word(29, index); }
// The shift lands in bits 8-9. Shifts above 3 are masked off by word, and IMM must stay within
// 0-255 so that it does not overwrite the shift. For example, add(5, 1) is 0x8505.
constexpr uint16_t add(unsigned imm, unsigned shift = 0) { return word(33, shift << 8 | imm); }
constexpr uint16_t add_op(unsigned operand) { return word(32, operand); }
constexpr uint16_t sub(unsigned imm) { return word(37, imm); }        // A = A - imm
constexpr uint16_t rsub(unsigned imm) { return word(35, imm); }       // A = imm - A
constexpr uint16_t mul(unsigned imm) { return word(39, imm); }
constexpr uint16_t shr(unsigned imm) { return word(49, imm); }
constexpr uint16_t asr(unsigned imm) { return word(51, imm); }
constexpr uint16_t ror(unsigned imm) { return word(53, imm); }
constexpr uint16_t shl(unsigned imm) { return word(55, imm); }
constexpr uint16_t st_a(unsigned operand) { return op8(0xE0, operand); }      // operand = A
constexpr uint16_t st_bus_data(unsigned operand) { return op8(0xE1, operand); }
// BYTE must be 0-3, since it is added into the select bits, and a larger value would change the
// group.
constexpr uint16_t wrram_a(unsigned byte) { return op8(0xE8 + byte, 0); }   // RAM[A] = ramData byte
constexpr uint16_t rdram_a(unsigned byte) { return op8(0x68 + byte, 0); }
constexpr uint16_t swap(unsigned n) { return word(60, n); }
constexpr uint16_t halt() { return word(63, 0); }

// Operands.
constexpr unsigned kMulHigh = 0x01, kMulLow = 0x02, kBusData = 0x03, kRomData = 0x08, kRamData = 0x0C,
                   kBusAddress = 0x13, kPC = 0x20, kP = 0x28, kBusRom = 0x2E, kBusRam = 0x2F, kConst800000 = 0x56,
                   kConst7FFFFF = 0x57, kConstFFFFFF = 0x51;
// Register n is the operand 0x60 + n, so reg(3) is 0x63.
constexpr unsigned reg(unsigned n) { return 0x60 + n; }

}  // namespace hg51b
