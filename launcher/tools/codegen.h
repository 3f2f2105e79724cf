// The regenerate-and-rebuild pipeline: finding the project tree, running the code generator with
// its JSON progress, and the deferred rebuild that builds and starts the new program after this
// one has ended.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/startup/launcher_records.h"

struct CodegenDescriptor {
  const char* display_name;          // "Game"
  const char* project_root_var;      // "QUARTZLINE_PROJECT_ROOT"
  const char* build_dir_var;         // "QUARTZLINE_BUILD_DIR"
  const char* force_setup_var;       // "QUARTZLINE_FORCE_SETUP"
  const char* generator_script;      // "quartzline/quartzline_cli.py", below the root
  const char* marker_config;         // "recomp/bank00.cfg", below the root
  const char* config_dir;            // "recomp"
  const char* output_dir;            // "src/gen"
  const char* function_header;       // null: "recomp/funcs.h"; empty: none
  const char* generated_marker;      // "src/gen/dispatch_v2.c", below the root
  const char* build_dir;             // "build", below the root
  const char* build_target;          // required
  const char* exe_base_name;         // required
  const char* expected_crc32;
  const char* expected_sha256;
  int32_t cfg_roots;
  const void* reserved;
  const char* help_rebuild;
  const char* help_generate_only;
};

// Set-up: called by the host while it fills the launcher descriptor before a game starts.
void codegen_install_hooks(ZivoDescriptor* descriptor, const char* display_name);
void codegen_setup(ZivoDescriptor* descriptor, const CodegenDescriptor* codegen);

// The descriptor's generate hook: on success OUT receives the game path.
int32_t codegen_generate(const char* game_path, char* out, size_t out_size, char* error, size_t error_size,
                         ZivoProgressFn progress, void* job);
bool codegen_run_generator(const char* game_path, ZivoProgressFn progress, void* job, char* error, size_t error_size);
void codegen_parse_progress_line(const char* line, ZivoProgressFn progress, void* job);
void codegen_log_line(const char* line);
void codegen_failure_summary(char* out, size_t size, const char* what, int code);
bool find_project_root(char* out, size_t size);
bool is_project_root(const char* dir);

// The descriptor's rebuild hook: writes the helper script; OUT receives its path.
int32_t codegen_schedule_rebuild(const char* game_path, char* out, size_t out_size, char* error, size_t error_size,
                                 ZivoProgressFn progress, void* job);
bool codegen_write_rebuild_helper(char* error, size_t error_size);
// Called by the host when the launcher asked for a rebuild and relaunch; does not return.
[[noreturn]] void codegen_relaunch_after_exit(const char* game_path);

// Tests: what the set-up found, and a fresh start.
const char* codegen_project_root();
const char* codegen_build_dir();
const char* codegen_helper_path();
bool codegen_rebuild_scheduled();
void codegen_reset_for_tests();
