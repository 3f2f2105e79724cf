// The report every run leaves behind: "last_run_report.json" in the working folder, written at
// every exit (normal, fatal error, fault signal or abort) with the build and machine, the recent
// host log lines, the fault, the emulated CPU, selected work RAM, the shadow call stack, the
// runtime's diagnostic rings and the threads. After a crash or a fatal error a time-stamped copy
// ("crash_report_<UTC time>.json") is kept beside it, since the next run overwrites the report.
//
// The host log (host_log, declared with the host's switches) keeps its last 160 lines here as the
// report's breadcrumbs.
#pragma once
#include <csignal>
#include <cstdio>

// What the fault handler knows of a fault: the signal, its details and the interrupted context.
struct CrashInfo {
  int signal;
  const siginfo_t* info;
  const void* context;  // ucontext_t
};

// Keeps the text as the fatal record (shown as "fatal" in the report), then logs "FATAL: %s".
void host_log_fatal(const char* text);
bool fatal_recorded();
// The build identity shown in the report; logs "host_report: %s %s".
void host_report(const char* display_name, const char* version);

// Writes the report with REASON ("atexit", "seh", "signal"); CRASH is the fault for "seh".
// BOUNDED: called from a fault or abort handler, where a lock held by the interrupted code must
// not hang the process: each lock is waited for a short time, then the report goes on without it.
void post_mortem(const char* reason, const CrashInfo* crash, bool bounded = false);
// Sections 3 to 7 of the report: build, os, sdl, modules, breadcrumbs (and fatal).
void crash_report_env_json(FILE* f);
// Copies PATH to "./crash_report_<UTC %Y%m%d_%H%M%S>.json"; the copy's name, or null.
const char* crash_report_preserve(const char* path);
// No dump writer exists on this platform: always null.
const char* crash_minidump_write(const CrashInfo* crash);

// Installs the fault-signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE on an alternate stack), which
// print the fault, write the report with the reason "seh" and end the process with 128 + signal.
void crash_handlers_install();
// Once per main-loop pass: with QUARTZLINE_CRASH_TEST set, the 120th pass ends the run through a
// fatal error ("die") or a write to address 0 (any other value).
void crash_drill();

// Tests: empties the host-log ring and the fatal record.
void post_mortem_reset_for_tests();
