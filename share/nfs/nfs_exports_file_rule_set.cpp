#include <cerrno>
#include <set>
#include <utility>

#include "core/cxx/names.h"
#include "core/cxx/text.h"
#include "share/nfs/nfs_internal.h"

namespace {

using namespace drav::nfs;

// The longest temporary name the exports files get ("<file>XXXXXX").
constexpr size_t kTempMax = 63;
constexpr char kTempSuffix[] = "XXXXXX";

// Paths that name one directory, or differ only in case, are the same export for
// the writer.
bool SamePath(const char *a, const char *b) {
    const std::string da = ExportDir(a), db = ExportDir(b);
    int rc = QLIBCUnicodeUTF8StrCaseCmp(da.c_str(), db.c_str());
    return rc == 0 || (rc == -2 && da == db);
}

// Whether a host may be written into a client: not empty, not beginning with "-"
// (default options), without white space, a control byte, "(", ")" or "#" (any of
// them would add options, clients or lines), and ASCII only: the NFS server
// resolves a name of other bytes to nothing and never exports to it.
bool HostIsPlain(std::string_view host) {
    if (host.empty() || host.size() >= sizeof(DRAV_NFS_EXT_CLIENT{}.host)) return false;
    if (host[0] == '-') return false;
    for (char c : host)
        if (qlibc::IsControl(c) || c == ' ' || c == '(' || c == ')' || c == '#' ||
            static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Whether a host of the rule stands before the client, in any case or spelling: the
// NFS server takes one of the two and fails every reload on the other.
bool NamedBefore(const DRAV_NFS_EXT_RULE &rule, const DRAV_NFS_EXT_CLIENT *client) {
    const std::string key = HostKey(client->host);
    for (const DRAV_NFS_EXT_CLIENT *c = rule.first; c != client; c = c->next)
        if (HostKey(c->host) == key) return true;
    return false;
}

// Whether the line of a rule may be written: the path under a volume (or a map
// key), every host plain and named once, every squash value one of the three.
// Written raw, a host with white space or parentheses would add clients or options
// (no_root_squash) and one with "#" or a line end would add lines.
bool RuleIsWritable(const char *szLinePath, bool fOwnPath, const DRAV_NFS_EXT_RULE &rule) {
    if (strnlen(rule.path, sizeof(rule.path)) == sizeof(rule.path) || szLinePath[0] == '\0')
        return false;
    if (fOwnPath && (!NFSIsVolumePath(szLinePath) ||
                     !qlibc::names::PartsArePlain(szLinePath, {.empty = true, .dot = true})))
        return false;
    for (const DRAV_NFS_EXT_CLIENT *c = rule.first; c != nullptr; c = c->next) {
        if (strnlen(c->host, sizeof(c->host)) == sizeof(c->host) || !HostIsPlain(c->host) ||
            NamedBefore(rule, c))
            return false;
        if (c->squash < 0 || c->squash > 2) return false;
    }
    return true;
}

}  // namespace

namespace drav::nfs {

int NFSExportsFileRuleSet(const char *szFile, const char *szPath,
                          const DRAV_NFS_EXT_RULE *pExtRule) {
    if (szFile == nullptr || szFile[0] == '\0' || szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (strcmp(szFile, kExportsMap) != 0 && !NFSIsVolumePath(szPath)) {
        QLIBC_LOG(LOG_ERR, "Bad paramters: szTarget=%s", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The rule's line carries its own path, or the map key given in its place.
    bool ownPath = NFSIsVolumePath(szPath) != 0;
    const char *linePath = pExtRule == nullptr ? szPath : ownPath ? pExtRule->path : szPath;
    if (pExtRule != nullptr && !RuleIsWritable(linePath, ownPath, *pExtRule)) {
        QLIBC_LOG(LOG_ERR, "Bad paramters: szTarget=%s", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (strlen(szFile) + strlen(kTempSuffix) > kTempMax) {
        QLIBC_LOG(LOG_ERR, "failed to open %s%s, errno=%s", szFile, kTempSuffix,
                  strerror(ENAMETOOLONG));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    qlibc::file::FileOwner owner = qlibc::file::NewFileOwner();
    int rc = ExportsFileCheck(szFile, &owner);
    if (rc != 0 && rc != ENOENT) {
        QLIBC_LOG(LOG_ERR, "%s NOT found, errno=%s", szFile, strerror(rc));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // A missing file counts as empty: there is nothing to parse.
    ExportReader reader;
    if (rc == 0) {
        if (reader.Open() != 0) return -1;
        reader.Set(szFile);
    }
    qlibc::file::Rewrite rw;
    if (rw.Open(szFile, owner, kTempSuffix) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to open %s%s, errno=%s", szFile, kTempSuffix, strerror(errno));
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    FILE *out = rw.Stream();
    int code = 0;
    std::string previous;
    bool first = true, lineOpen = false;
    // The directory and host of every entry kept: a later entry of both the server
    // ignores (and fails the reload on), so it is not written again.
    std::set<std::pair<std::string, std::string>> kept;
    while (code == 0 && rc == 0) {
        const ExportEntry *e = reader.Get();
        if (e == nullptr) break;
        if (first || previous != e->path) lineOpen = false;
        previous = e->path;
        first = false;
        if (SamePath(e->path, szPath)) continue;
        if (!kept.emplace(ExportDir(e->path), HostKey(e->hostName)).second) {
            QLIBC_LOG(LOG_NOTICE, "%s: %s of %s given before, left out", szFile, e->hostName,
                      e->path);
            continue;
        }
        if (!lineOpen) code = NFSExportPathWrite(out, e->path);
        lineOpen = true;
        if (code == 0) code = NFSExportOptionsWrite(out, e);
    }
    if (code == 0 && rc == 0 && reader.Failed() != 0) {
        QLIBC_LOG(LOG_ERR, "failed to read %s, kept as it is", szFile);
        return QLIBC_FAIL(reader.Failed());
    }
    reader.End();
    // A rule without clients exports nothing: a line of its path alone would
    // export it to everyone.
    if (code == 0 && pExtRule != nullptr && pExtRule->first != nullptr)
        code = NFSExportClientsWrite(out, linePath, pExtRule->first);
    if (code != 0) {
        if (code != QLIBC_E_PARAM)
            QLIBC_LOG(LOG_ERR, "failed to write %s, errno=%s", rw.TempName().c_str(),
                      strerror(errno));
        return QLIBC_FAIL(code);
    }
    std::string temp = rw.TempName();
    code = rw.Commit();
    if (code == QLIBC_E_RENAME) {
        QLIBC_LOG(LOG_ERR, "failed to rename %s to %s, errno=%s", temp.c_str(), szFile,
                  strerror(errno));
    } else if (code != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write %s, errno=%s", temp.c_str(), strerror(errno));
    }
    return code == 0 ? 0 : QLIBC_FAIL(code);
}

}  // namespace drav::nfs
