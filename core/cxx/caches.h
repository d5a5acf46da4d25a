// The per-process answers the core keeps (the library serves single-threaded
// processes and asks once), and how a test forgets them between cases.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::info {
// Forgets the capability answers of the system information files, those of
// every qlibc::info::YesOnce (core/cxx/info.h) too.
void ResetCaches();
}  // namespace qlibc::info

namespace qlibc::bdb {
// Forgets the value scrambler's tables, so that the next use derives them again.
void ScramblerReset();
// Forgets which database files were found sound, so that the next open checks again.
void CheckedFilesReset();
// How many verifier children this process has started.
unsigned long VerifierRuns();
}  // namespace qlibc::bdb

#pragma GCC visibility pop
