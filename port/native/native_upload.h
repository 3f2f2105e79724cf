// The game's sound-program upload at $82:8593, which the recompiled engine hands to the sound
// unit's direct upload instead of the byte-by-byte handshake with the SPC700's boot program,
// and a diagnostic log of the DMA transfers hand-written code starts (VORTLE_DMALOG).
#pragma once
#include <cstdint>

#include "native_routine_decls.h"

// native_82_8593 (its body here, called through its routine slot like every hand-written
// routine): upload program i (X low byte, 0-6) of the tables at $82:857E/$8585/$858C; entered by
// JSL (M1X1). Recompiled engine: the direct upload and S + 3 (the JSL's bytes dropped unread).
// Native engine: the handshake routine of the entry-point record, which returns with RTL.
// The stream at source (24-bit) straight into sound RAM; S is not changed.
void native_spc_upload_from(uint32_t source24);
// Writes one line per enabled channel whose transfer was not logged before; called before a
// nonzero MDMAEN write of hand-written code reaches the bus.
void native_dma_log(uint8_t mdmaen);

void native_dma_log_reset_for_tests();
