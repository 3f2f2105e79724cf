; The game-shaped image of vortle_shape.s with the frame machinery's own routines in place of its
; placeholders: the VRAM transfer queue's flush at $80:8535 and the timer IRQ at $80:B88F, with
; logging stand-ins at $80:8700 ($80:B912) and $80:8800 ($80:B91E) that a test jumps to by
; patching the callee's first bytes.
VORTLE_FRAME = 1
.include "vortle_shape.s"
