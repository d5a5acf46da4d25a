// What the NFS rule modules share: the export entry (one client of one exports
// line), the reader of exports files, the writer of their lines and the one
// writer of whole files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/log.h"
#include "drav/owners.h"
#include "drav_share.h"

namespace drav::nfs {

inline constexpr const char kExports[] = "/etc/exports";
inline constexpr const char kExportsMap[] = "/etc/exports_map";

// Flag bits of an export entry (the kernel's NFS export flags).
inline constexpr int kReadOnly = 0x1;
inline constexpr int kInsecurePort = 0x2;
inline constexpr int kRootSquash = 0x4;
inline constexpr int kAllSquash = 0x8;
inline constexpr int kAsync = 0x10;
inline constexpr int kNoHide = 0x200;
inline constexpr int kNoSubtreeCheck = 0x400;
inline constexpr int kInsecureLocks = 0x800;
inline constexpr int kFsid = 0x2000;
inline constexpr int kCrossMount = 0x4000;
inline constexpr int kNoAcl = 0x8000;

// Security flavours, in the order they are written.
struct Flavour {
    const char *name;
    int number;
};
inline constexpr Flavour kFlavours[] = {
    {"sys", 1}, {"krb5", 390003}, {"krb5i", 390004}, {"krb5p", 390005}};

// Location methods of an export.
inline constexpr int kFslocNone = 0;
inline constexpr int kFslocRefer = 1;
inline constexpr int kFslocReplicas = 2;

// One client of one exports line, as the reader gives it and the writer takes it.
struct ExportEntry {
    std::string hostName;
    std::string path;
    int flags = 0;
    int anonUid = 0;
    int anonGid = 0;
    std::vector<std::pair<int, int>> squashUids;  // ranges, both ends included
    std::vector<std::pair<int, int>> squashGids;
    int fsid = 0;
    bool hasMountPoint = false;
    std::string mountPoint;
    int fslocMethod = kFslocNone;
    std::string fslocData;
    std::string uuid;  // empty: none
    std::vector<const Flavour *> secinfo;
};

// The reader of an exports file, in place of the export-entry library: Set opens
// the file, Get gives its entries in file order (one per client of each line),
// End closes it. The file is taken whole: a line that is not of the exports
// syntax fails the read (0x4000) instead of ending it early, so no writer ever
// drops the entries after it.
class ExportReader {
  public:
    ExportReader() = default;
    ~ExportReader() { End(); }
    ExportReader(const ExportReader &) = delete;
    ExportReader &operator=(const ExportReader &) = delete;

    // 0; ENOENT or another errno when the file does not open.
    int Set(const char *szFile, const char *szMode);
    // The next entry, or NULL at the end or after a fault (Failed tells).
    const ExportEntry *Get();
    // After Get gave NULL: 0 at the end, else the code (0x0A00 read, 0x4000 syntax).
    int Failed() const { return failed_; }
    // The owner and mode of the file opened.
    const qlibc::file::FileOwner &Owner() const { return owner_; }
    void End();

  private:
    bool NextLine();
    bool ParseLine(std::vector<std::string> tokens);

    std::string file_;
    qlibc::FilePtr fp_;
    std::unique_ptr<qlibc::file::LineReader> reader_;
    qlibc::file::FileOwner owner_{};
    std::vector<ExportEntry> line_;  // the entries of the current line
    size_t next_ = 0;
    long lineNo_ = 0;
    int failed_ = 0;
};

// Whether a host may be written into a client: not empty, not beginning with "-"
// (default options), without white space, a control byte, "(", ")" or "#" (any of
// them would add options, clients or lines).
bool HostIsPlain(std::string_view host);

// The export entry of an extended rule's client, and back.
ExportEntry EntryFromClient(const char *szPath, const DRAV_NFS_EXT_CLIENT &client);
void ClientFromEntry(const ExportEntry &entry, DRAV_NFS_EXT_CLIENT *pClient);

// 1 when the path is not empty and begins with "/volume".
int NFSIsVolumePath(const char *szPath);

// Writers of the file format: 0, or 0x0B00. A NULL argument writes nothing.
int NFSExportPathWrite(FILE *fp, const char *szPath);
int NFSExportOptionsWrite(FILE *fp, const ExportEntry *pEntry);
int NFSExportClientsWrite(FILE *fp, const char *szPath, const DRAV_NFS_EXT_CLIENT *pFirst);

// The one writer of exports files: the path's lines dropped (caselessly), the
// rule's line appended when one is given. 0 or -1.
int NFSExportsFileRuleSet(const char *szFile, const char *szPath,
                          const DRAV_NFS_EXT_RULE *pExtRule);
// NFSExportsFileRuleSet with -1 for any negative result, else 0.
int NFSExtRuleWrite(const char *szFile, const char *szPath, const DRAV_NFS_EXT_RULE *pExtRule);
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
inline constexpr unsigned kExportsLock = 0x200;
template <class Step>
bool UnderExportsLock(Step step) {
    if (QLIBCFileLock(kExportsLock | 6, 5) != 0) return false;
    const bool ok = step();
    (void)QLIBCFileUnlock(kExportsLock);
    return ok;
}

}  // namespace drav::nfs
