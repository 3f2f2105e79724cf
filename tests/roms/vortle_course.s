; The game-shaped image of vortle_shape.s with the course load and the screen before a course
; rebuilt at $81:A0F4 and $81:C1AE in place of their stand-ins, our copy of a test course at
; $81:A130 in place of the expansion, stand-ins at $80:B387 and $82:899B, the set word at
; $81:800C and a frame-loop driver that calls them on set frames.
VORTLE_COURSE = 1
.include "vortle_shape.s"
