; The mode machine's image with the game's own main loop in bank $80: its reset ends in a loop
; that calls the game-mode script runner with the JSR at $80:818B once a frame.
VORTLE_MODES = 1
VORTLE_MODES80 = 1
.include "vortle_shape.s"
