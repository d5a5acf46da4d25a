// What the NFS rule modules share: the export entry of the export-entry library
// (one client of one exports line), the library's pass over an exports file, the
// writer of their lines and the one writer of whole files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "drav/share_owners.h"
#include "drav_exportent.h"
#include "drav_share.h"

namespace drav::nfs {

inline constexpr const char kExports[] = "/etc/exports";
inline constexpr const char kExportsMap[] = "/etc/exports_map";

// Flag bits of an export entry (the kernel's NFS export flags).
inline constexpr int kReadOnly = DRAV_EXPORT_READ_ONLY;
inline constexpr int kInsecurePort = DRAV_EXPORT_INSECURE_PORT;
inline constexpr int kRootSquash = DRAV_EXPORT_ROOT_SQUASH;
inline constexpr int kAllSquash = DRAV_EXPORT_ALL_SQUASH;
inline constexpr int kAsync = DRAV_EXPORT_ASYNC;
inline constexpr int kNoHide = DRAV_EXPORT_NO_HIDE;
inline constexpr int kNoSubtreeCheck = DRAV_EXPORT_NO_SUBTREE_CHECK;
inline constexpr int kInsecureLocks = DRAV_EXPORT_INSECURE_LOCKS;
inline constexpr int kFsid = DRAV_EXPORT_FSID;
inline constexpr int kCrossMount = DRAV_EXPORT_CROSS_MOUNT;
inline constexpr int kNoAcl = DRAV_EXPORT_NO_ACL;

// Security flavours, in the order they are written.
inline constexpr DRAV_EXPORT_FLAVOUR kFlavours[] = {{"sys", DRAV_EXPORT_SEC_SYS},
                                                    {"krb5", DRAV_EXPORT_SEC_KRB5},
                                                    {"krb5i", DRAV_EXPORT_SEC_KRB5I},
                                                    {"krb5p", DRAV_EXPORT_SEC_KRB5P}};

using ExportEntry = DRAV_EXPORT_ENTRY;
#if __SIZEOF_POINTER__ == 4
// The library's own layout.
static_assert(offsetof(ExportEntry, flags) == 1032 && offsetof(ExportEntry, uuid) == 1076 &&
              offsetof(ExportEntry, secinfo) == 1080 && sizeof(ExportEntry) == 1156);
#endif

// One pass of the export-entry library over an exports file: Open loads the
// library, Set starts the pass, Get gives the entries in file order (one per
// client of each line), End ends the pass and unloads the library; the
// destructor ends it on every way out. A fault the library reports fails the
// whole read instead of ending it early, so no writer ever drops the entries
// after it.
class ExportReader {
  public:
    ExportReader() = default;
    ~ExportReader() { End(); }
    ExportReader(const ExportReader &) = delete;
    ExportReader &operator=(const ExportReader &) = delete;

    // 0, or -1 after the loader's log line.
    int Open();
    void Set(const char *szFile);
    // The next entry, valid until the next call, or NULL at the end or after a
    // fault (Failed tells).
    const ExportEntry *Get();
    // After Get gave NULL: 0 at the end, else the code (0x0A00 read, 0x4000 syntax).
    int Failed() const { return failed_; }
    void End();

  private:
    DRAVExportEntSetFn set_ = nullptr;
    DRAVExportEntGetFn get_ = nullptr;
    DRAVExportEntEndFn end_ = nullptr;
    std::string file_;
    bool started_ = false;
    int failed_ = 0;
};

// Whether an exports file can be read: 0 with its owner and mode (pOwner may be
// NULL), ENOENT when there is none, else the errno.
int ExportsFileCheck(const char *szFile, qlibc::file::FileOwner *pOwner);

// The export entry of an extended rule's client (its host the client's), and back.
ExportEntry EntryFromClient(const char *szPath, const DRAV_NFS_EXT_CLIENT &client);
void ClientFromEntry(const ExportEntry &entry, DRAV_NFS_EXT_CLIENT *pClient);

// The directory a path of an exports line names, as the NFS server takes it (it
// resolves the path before it matches lines): runs of '/' as one, no '/' at the
// end, "." parts left out and ".." parts taken back. One directory has one rule,
// whatever the spelling of its lines.
std::string ExportDir(std::string_view path);
// A client's host as the server matches it: an IPv4 address in any form the C
// library reads ("10.0.0.01", "10.1") as its dotted quad, an IPv6 address in its
// shortest form, anything else (a name, a network, a pattern) in lower case. One
// host has one option list, whatever its spelling.
std::string HostKey(const char *szHost);

// 1 when the path is not empty and begins with "/volume".
int NFSIsVolumePath(const char *szPath);

// Writers of the file format: 0, or 0x0B00 (0x0D00, logged, for an option value
// read from a file that no quoting carries back). A NULL argument writes nothing.
int NFSExportPathWrite(FILE *fp, const char *szPath);
int NFSExportOptionsWrite(FILE *fp, const ExportEntry *pEntry);
int NFSExportClientsWrite(FILE *fp, const char *szPath, const DRAV_NFS_EXT_CLIENT *pFirst);

// The one writer of exports files: the path's lines dropped (caselessly), the
// rule's line appended when one is given. 0 or -1.
int NFSExportsFileRuleSet(const char *szFile, const char *szPath,
                          const DRAV_NFS_EXT_RULE *pExtRule);
// The rule written into "/etc/exports_map" under the path's map key.
int NFSExportsMapRuleSet(const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule);

// A zeroed record of the C allocator (the records are freed with free), or NULL.
template <class T>
T *Zeroed() {
    return static_cast<T *>(calloc(1, sizeof(T)));
}

// A rule's clients, then its head.
template <class Rule>
void FreeRule(Rule *pRule) {
    if (pRule == nullptr) return;
    for (auto *c = pRule->first; c != nullptr;) {
        auto *next = c->next;
        free(c);
        c = next;
    }
    free(pRule);
}

// The clients of one rule copied into another rule's kind, in order: false when a
// client could not be allocated (the clients made so far stay on the new head).
template <class To, class From, class Copy>
bool CopyClients(const From *pFrom, To *pTo, Copy &&copy) {
    auto **tail = &pTo->first;
    for (const auto *c = pFrom->first; c != nullptr; c = c->next) {
        auto *n = Zeroed<std::remove_pointer_t<std::remove_reference_t<decltype(*tail)>>>();
        if (n == nullptr) return false;
        memcpy(n->host, c->host, sizeof(n->host));
        n->writable = c->writable;
        n->squash = c->squash;
        n->sync = c->sync;
        copy(*c, n);
        *tail = n;
        tail = &n->next;
    }
    return true;
}

// Other programs write "/etc/exports" too: callers of the rule writers run them
// under its lock, taken exclusively for at most 5 seconds. False when the lock
// cannot be had, else the step's answer.
template <class Step>
bool UnderExportsLock(Step step) {
    qlibc::NamedLock lock(qlibc::kExportsLock, qlibc::LockMode::kExclusive, 5);
    return lock.Held() && step();
}

}  // namespace drav::nfs
