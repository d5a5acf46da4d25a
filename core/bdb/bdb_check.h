// The check of a database file before the engine reads it: the engine trusts
// its files, and a damaged or planted one in "/tmp" must not take the caller down.
#pragma once

#include <sys/stat.h>

namespace qlibc::bdb {

enum class FileState {
    kAbsent,     // nothing at the path: the engine creates it or fails with ENOENT
    kSound,      // checked now or before in this process, unchanged since
    kForeign,    // a regular file without the engine's magic
    kDamaged,    // fails the verifier, is no regular file, or root does not own it
    kUnchecked,  // the verifier could not be started: nothing is known
    // No descriptor left to look at it (errno EMFILE or ENFILE): nothing is
    // known, and the engine's open would wait seconds for one before failing.
    kNoDescriptor,
};

// The state of the file at szPath, with the identity that was judged in *pSt
// (device, inode, size, modification time). A file unchanged since this process
// last found it sound is not checked again.
FileState CheckFile(const char *szPath, struct stat *pSt);

// Whether the file the engine opened at fd may be used: a regular file that
// root owns when the process runs as root, and, when CheckFile found it sound
// (wasChecked), still the very file it judged.
bool MayUse(int fd, bool wasChecked, const struct stat &checked);

}  // namespace qlibc::bdb
