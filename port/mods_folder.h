// The port's plain mods folder ("mods" beside the program). Not built yet: the application pass
// changes nothing and no custom course file is ever found.
#pragma once
#include <cstdint>

// The application pass over the game image; answers the number of changes (0 for now).
int port_mods_apply();
// 1 when a custom course file for COURSE was laid over BUFFER (LENGTH bytes), else 0 and the
// buffer untouched.
int port_course_override(int course, uint8_t* buffer, uint32_t length);
