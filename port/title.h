// The title's descriptor for the desktop program.
//
// Provisional: until the port layer supplies the title's own descriptor (its texts, digests,
// known dumps and hooks), the program runs with this generic descriptor, which accepts any image
// the cartridge loader accepts and drives it with the runtime's generic title. The real title
// replaces this record and its GameInfo.
#pragma once

struct TitleDescriptor;

const TitleDescriptor* port_title_descriptor();
// The program's entry: installs the mod runtime's and the launcher's entries and runs the host.
int program_main(int argc, char** argv);
