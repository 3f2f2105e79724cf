; The game-shaped image of vortle_shape.s whose reset ends in a main loop in bank $00 that calls
; the game-mode dispatcher at $85A9 once a frame, for the mode machine's runs.
VORTLE_MODES = 1
.include "vortle_shape.s"
