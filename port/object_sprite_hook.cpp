#include "port/object_sprite_hook.h"

// Until the port's display options exist, the game's own placement stands: nothing is moved or
// tagged.
void port_object_sprite_hook() {}
