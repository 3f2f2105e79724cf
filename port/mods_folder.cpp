#include "port/mods_folder.h"

int port_mods_apply() { return 0; }

// No override file: the course buffer keeps what the decoder wrote.
int port_course_override(int, uint8_t*, uint32_t) { return 0; }
