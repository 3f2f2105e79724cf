/*
 * Entry point: hands the command line to program_main and returns its result as the exit status.
 */
#include "port/title.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
