// The updater's program runners: fixed shell lines, a patch's script, and
// programs from an argument vector with their output into a file. Every step
// of the road (boot, BIOS, staging, checksums, configuration upgrade) runs its
// programs through these.
#pragma once

#include <sys/types.h>

#include "core/cxx/log.h"

// Runs a fixed shell command line: 0 when it ran and exited with 0, else -1.
int UPDTExecute(const char *szCommand);
// Runs a fixed shell command line: its exit status, or -1 when no shell ran.
int UPDTSystem(const char *szCommand);
// Runs the script file szScript with "/bin/sh" and no command line, so that
// its name reaches the shell as one argument whatever it holds: its exit
// status, or -1 when no shell ran.
int UPDTRunScript(const char *szScript);

// Runs argv[0] (an absolute path) with argv, without a shell, to its end, its
// standard output on szOut and its other streams on the null device: the
// exit status, or -1 when it could not run or was ended by a signal.
int UPDTRunToFile(const char *const argv[], const char *szOut);

// The place the runners' diagnostics carry.
#define UPDT_LIB_LOG(fmt, ...) QLIBC_LOG_IN(LOG_ERR, "updater_lib", fmt __VA_OPT__(, ) __VA_ARGS__)
