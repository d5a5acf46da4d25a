// Shares in tests: the accounts that share sections name (two users and the
// groups "users" and "staff", as the account files the user and group caches
// read), and share records written as one row of fields.
#pragma once

#include <string>

#include "drav/share_owners.h"
#include "include/drav_share.h"

namespace testsupport {

void ShareAccounts();

// The export-entry library that the NFS rules open, at "/lib/libexportent.so":
// the stand-in given (tests/exportent_stub), or none with nullptr. Each install is
// a new file, so that a library mapped before is never overwritten in place.
inline constexpr const char *kExportLibrary = "/lib/libexportent.so";
// What the stand-in notes: "load", "setexportent\t<file>\t<mode>", "endexportent"
// and "unload", a line each.
inline constexpr const char *kExportLibraryCalls = "/tmp/exportent_stub.calls";
void InstallExportLibrary(const char *szStandIn = EXPORTENT_STUB);

// Every field of a share record that a test sets or expects.
struct ShareFields {
    const char *name, *comment, *path, *noAccess, *write, *read;
    int fType, fBrowseable, ftp = 0;
    unsigned status = 0;
    int lenEncKey = 0;
};

// A template for DRAVShareAlloc or DRAVShareDBSet that points at the fields.
DRAVSHARE ShareTemplate(const ShareFields &f);
// Expects every field of the record to be the row's.
void ExpectShare(const ShareFields &want, const DRAVSHARE *got, const std::string &what);

// The stored share of the name, or nullptr when it cannot be read.
drav::SharePtr ShareNamed(const char *name);

}  // namespace testsupport
