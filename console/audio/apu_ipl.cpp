// Our own 64-byte boot program, mapped at $FFC0 while the control register's bit 7 is set.
// It speaks the port protocol the CPU side relies on:
//   - announce readiness with $AA on port 0 and $BB on port 1;
//   - wait for the kick $CC on port 0;
//   - each command: ports 2-3 hold an address, port 1 the command (0 = jump there, else a block
//     follows), port 0 the kick value, which is echoed back;
//   - block bytes: data on port 1, a counter starting at 0 on port 0, each counter echoed on
//     port 0 once the byte is stored; a counter that jumps ahead starts the next command.
#include "console/audio/apu.h"

const uint8_t kApuIplRom[64] = {
    0xCD, 0xEF,        // FFC0  mov x,#$EF
    0xBD,              // FFC2  mov sp,x
    0x8F, 0xAA, 0xF4,  // FFC3  mov $F4,#$AA
    0x8F, 0xBB, 0xF5,  // FFC6  mov $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFC9  cmp $F4,#$CC        wait for the kick
    0xD0, 0xFB,        // FFCC  bne $FFC9
    0xEB, 0xF7,        // FFCE  mov y,$F7           command: address high
    0xE4, 0xF6,        // FFD0  mov a,$F6           address low
    0xDA, 0x00,        // FFD2  movw $00,ya
    0xE4, 0xF4,        // FFD4  mov a,$F4           kick value
    0xEB, 0xF5,        // FFD6  mov y,$F5           command (sets Z)
    0xC4, 0xF4,        // FFD8  mov $F4,a           echo the kick
    0xF0, 0x19,        // FFDA  beq $FFF5           command 0: jump
    0x8D, 0x00,        // FFDC  mov y,#0
    0x7E, 0xF4,        // FFDE  cmp y,$F4           wait for counter 0
    0xD0, 0xFC,        // FFE0  bne $FFDE
    0xE4, 0xF5,        // FFE2  mov a,$F5           byte
    0xCB, 0xF4,        // FFE4  mov $F4,y           echo the counter
    0xD7, 0x00,        // FFE6  mov [$00]+y,a
    0xFC,              // FFE8  inc y
    0xD0, 0x02,        // FFE9  bne $FFED
    0xAB, 0x01,        // FFEB  inc $01             next 256 bytes
    0x7E, 0xF4,        // FFED  cmp y,$F4
    0xF0, 0xF1,        // FFEF  beq $FFE2           next counter arrived
    0x10, 0xFA,        // FFF1  bpl $FFED           still the previous one
    0x2F, 0xD9,        // FFF3  bra $FFCE           jumped ahead: next command
    0xCD, 0x00,        // FFF5  mov x,#0
    0x1F, 0x00, 0x00,  // FFF7  jmp [$0000+x]
    0x00, 0x00, 0x00, 0x00,
    0xC0, 0xFF,  // FFFE  reset vector
};
