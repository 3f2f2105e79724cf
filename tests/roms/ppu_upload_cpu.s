; The upload cartridge with CPU stores in place of every DMA.
UPLOAD_BY_CPU = 1
.include "ppu_upload_dma.s"
