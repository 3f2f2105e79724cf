// The port's step after a rider's sprites were clipped: X = the rider, DP $07 = its slot's OAM
// offset. It re-places the rider's entries for the widescreen option and tags a rider drawn in
// another rider's place for the every-rider option.
#pragma once

void port_object_sprite_hook();
