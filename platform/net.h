// Local network probes: nothing is ever sent.
#pragma once

// Binds a UDP socket to 0.0.0.0 at PORT and closes it at once: 1 it bound, 0 it did not, -1 no
// socket could be made.
int platform_udp_port_bindable(int port);
