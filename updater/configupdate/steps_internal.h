// Helpers shared by the configuration-upgrade steps: the error-state suffix of
// their log lines, the one-pass key writer of the system information file,
// whole-file rewrites and the old password form.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "updater/configupdate/configupdate.h"

namespace updt::steps {

inline constexpr const char *kInfoFile = "/etc/dravinfo.conf";
inline constexpr const char *kDefaultsFile = "/etc.defaults/dravinfo.conf";
inline constexpr const char *kDdnsFile = "/etc/ddns.conf";
inline constexpr const char *kQuotedPair = "%s=\"%s\"\n";

// Reads a section into hash (allocated by the caller): its pair count, 0 when absent or empty, -1.
int LoadSection(const char *szFile, const char *szSection, qlibc::SzHashPtr *hash);

using Pairs = std::initializer_list<std::pair<const char *, const char *>>;
// Sets and removes keys of a key/value file in one rewrite (QLIBCFileSetKeys):
// the count changed, or -1.
int SetKeysOnce(const char *szFile, Pairs set, std::initializer_list<const char *> remove,
                const char *szFormat);
// Sets each pair in the hash, one call at a time (a call may move the hash, so
// two calls never share one expression): false at the first that fails.
bool SetValues(qlibc::SzHashPtr *hash, Pairs set);

// Gives the value of the live key szFrom to szTo ("%s=\"%s\"\n") and removes
// szFrom: 0, or -1 when a write failed. Each failure is logged as "Failed to
// <get|add|remove> <key> in /etc/dravinfo.conf.<szSep>[<error state>]"; an
// absent szFrom is only logged.
int MoveInfoKey(const char *szFrom, const char *szTo, const char *szSep);
void LogInfoKeyFailure(const char *szVerb, const char *szKey, const char *szSep);

// Whether a key holds "yes" (caseless); a missing file or key is no.
bool IsYes(const char *szFile, const char *szKey);

// A whole file: 0 with its bytes and status, 1 when it does not exist, -1 (errno
// set) when it cannot be read.
int ReadWholeFile(const char *szPath, std::string *content, struct stat *st);

// Puts content in place of szPath through a temporary file beside it, which gets
// the old regular file's owner and mode (mode: when not -1, this mode instead; a
// new file, or one in place of a link or other non-file, is the process's, 0644):
// 0, or -1 with the temporary file removed.
int ReplaceFile(const char *szPath, const std::string &content, int mode = -1);

// A password in the old stored form (Base64 of the string cipher's text) in the
// current form (QLIBCryptSzEncrypt) into szOut: 0, or -1 after a log line.
int ReencryptOldPassword(const char *szStored, char *szOut, int cbOut);

// unlink that counts a missing file as done: 0, or -1 with errno.
int UnlinkIfPresent(const char *szPath);

}  // namespace updt::steps
