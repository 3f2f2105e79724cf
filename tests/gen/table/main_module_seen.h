// The module "main" as the registry held it when the test program's main began, before any
// test emptied the registry: the generated tree registers itself among the static initialisers.
#pragma once
#include "runtime/registries.h"

const ProgramModule* main_module_seen();
