// The title's descriptor (`vortle_descriptor`) and the program's entry.
#pragma once

struct TitleDescriptor;

extern const TitleDescriptor& vortle_descriptor;
const TitleDescriptor* port_title_descriptor();
// The program's entry: puts the built-in game image in the data folder and rom.cfg in order,
// installs the mod runtime's and the launcher's entries and runs the host.
int program_main(int argc, char** argv);
