; The palette-rows cartridge in mode 4 (the 8-bit BG1 beside a 2-bit BG2, offset per tile).
PALETTE_ROWS_MODE4 = 1
.include "ppu_palette_rows.s"
