// The console's standard 64-byte boot program, mapped at $FFC0 while the control register's bit 7
// is set. It first clears $01-$EF (239 passes of a 10-cycle loop), then speaks the port protocol
// the CPU side relies on:
//   - announce readiness with $AA on port 0 and $BB on port 1;
//   - wait for the kick $CC on port 0;
//   - each command: ports 2-3 hold an address, port 1 the command (0 = jump there, else a block
//     follows), port 0 the kick value, which is echoed back;
//   - block bytes: data on port 1, a counter starting at 0 on port 0, each counter echoed on
//     port 0 once the byte is stored (25 cycles a byte when the next counter is already there;
//     the wait for one polls in an 11-cycle loop); a counter that jumps ahead starts the next
//     command.
#include "console/audio/apu.h"

const uint8_t kApuIplRom[64] = {
    0xCD, 0xEF,        // FFC0  mov x,#$EF
    0xBD,              // FFC2  mov sp,x
    0xE8, 0x00,        // FFC3  mov a,#$00
    0xC6,              // FFC5  mov (x),a           clear $01-$EF
    0x1D,              // FFC6  dec x
    0xD0, 0xFC,        // FFC7  bne $FFC5
    0x8F, 0xAA, 0xF4,  // FFC9  mov $F4,#$AA
    0x8F, 0xBB, 0xF5,  // FFCC  mov $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFCF  cmp $F4,#$CC        wait for the kick
    0xD0, 0xFB,        // FFD2  bne $FFCF
    0x2F, 0x19,        // FFD4  bra $FFEF
    0xEB, 0xF4,        // FFD6  mov y,$F4           wait for counter 0
    0xD0, 0xFC,        // FFD8  bne $FFD6
    0x7E, 0xF4,        // FFDA  cmp y,$F4
    0xD0, 0x0B,        // FFDC  bne $FFE9
    0xE4, 0xF5,        // FFDE  mov a,$F5           byte
    0xCB, 0xF4,        // FFE0  mov $F4,y           echo the counter
    0xD7, 0x00,        // FFE2  mov [$00]+y,a
    0xFC,              // FFE4  inc y
    0xD0, 0xF3,        // FFE5  bne $FFDA
    0xAB, 0x01,        // FFE7  inc $01             next 256 bytes
    0x10, 0xEF,        // FFE9  bpl $FFDA           still the previous counter
    0x7E, 0xF4,        // FFEB  cmp y,$F4
    0x10, 0xEB,        // FFED  bpl $FFDA
    0xBA, 0xF6,        // FFEF  movw ya,$F6         command: address
    0xDA, 0x00,        // FFF1  movw $00,ya
    0xBA, 0xF4,        // FFF3  movw ya,$F4         kick value and command
    0xC4, 0xF4,        // FFF5  mov $F4,a           echo the kick
    0xDD,              // FFF7  mov a,y
    0x5D,              // FFF8  mov x,a
    0xD0, 0xDB,        // FFF9  bne $FFD6           a block follows
    0x1F, 0x00, 0x00,  // FFFB  jmp [$0000+x]       command 0: jump
    0xC0, 0xFF,        // FFFE  reset vector
};
