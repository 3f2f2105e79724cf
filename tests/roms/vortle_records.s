; The game-shaped image of vortle_shape.s with the record area's check at $82:8E8E and the record
; update at $82:8F6F rebuilt in place of their stand-ins (the checksum at $82:8F27 is rebuilt in
; every image), the version word at $81:800C, the $82:9020 table and a frame-loop driver that
; runs the start-up reset and the end screen's set-up on set frames.
VORTLE_RECORDS = 1
.include "vortle_shape.s"
