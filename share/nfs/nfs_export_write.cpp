/*
 * Turns export entries into the text of an exports file and converts entries to and from the
 * clients of an extended rule. A line is built in order: the path writer starts it, then the
 * options writer adds one "host(options)" block per client. Entries read from a file can go
 * straight to these two, while a rule's client list goes through NFSExportClientsWrite, which
 * first makes an entry of each client. The writers share no state but the stream, and a nonzero
 * return may leave a partial line there, so the caller has to discard that output.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "share/nfs/nfs_internal.h"

namespace drav::nfs {

namespace {

using qlibc::file::PutText;

// The anonymous ids of a client's squash value; false for a value of none.
struct SquashIds {
    bool rootSquash;
    int uid;
};
// Indexed by a client's squash value, 0 to 2. ClientFromEntry reverses this table with its own
// test for uid 1024, so the two must change together.
constexpr SquashIds kSquash[] = {{false, 1025}, {true, 1024}, {true, 1025}};
constexpr int kAnonGid = 100;

template <class... Args>
std::string Format(const char *fmt, Args... args) {
    // The text has to fit here with its end byte; the longest caller, the anonuid and anongid
    // pair, needs at most 40 characters.
    char buf[64];
    int n = snprintf(buf, sizeof(buf), fmt, args...);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The pairs of a squash list, each "%d," when both ends are equal or "%d-%d,".
std::string Ranges(const char *name, const int *pList, int pairs) {
    // pList holds two ints per pair: {5, 5, 10, 20} with pairs = 2 gives the name and "5,10-20,".
    // The last comma also separates the next option.
    if (pList == nullptr || pairs <= 0) return {};
    std::string out = name;
    for (int i = 0; i < pairs; ++i) {
        int lo = pList[2 * i], hi = pList[2 * i + 1];
        out += lo == hi ? Format("%d,", lo) : Format("%d-%d,", lo, hi);
    }
    return out;
}

// An option's value as the exports reader reads it back: bare, or in double
// quotes when it holds white space, a control byte or "#", which would end the
// client or the line. False for a value that no quoting carries: a double
// quote or a line end, or what ends an option or a client (",", "(", ")").
bool OptionValue(std::string_view value, std::string *pOut) {
    bool quote = false;
    for (char c : value) {
        if (c == '"' || c == '\n' || c == ',' || c == '(' || c == ')') return false;
        if (qlibc::IsControl(c) || c == ' ' || c == '#') quote = true;
    }
    *pOut = quote ? "\"" + std::string(value) + "\"" : std::string(value);
    return true;
}

}  // namespace

int NFSIsVolumePath(const char *szPath) {
    // Only the prefix counts, so "/volume" alone and "/volumeUSB1/a" give 1 too.
    return szPath != nullptr && std::string_view(szPath).starts_with("/volume") ? 1 : 0;
}

int NFSExportPathWrite(FILE *fp, const char *szPath) {
    if (fp == nullptr || szPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    // The line end comes first because the options writer adds none: it closes whatever line
    // stands before this one.
    std::string out = "\n";
    for (const char *p = szPath; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Octal escapes keep the path one word: "a b" becomes "a\040b". The backslash is escaped
        // as well, or a name that really holds "\040" would read back as a space.
        if (qlibc::IsControl(c) || c == ' ' || c == '"' || c == '\\' || c == '#')
            out += Format("\\%03o", c);
        else
            out += *p;
    }
    return PutText(fp, out);
}

int NFSExportOptionsWrite(FILE *fp, const ExportEntry *e) {
    if (fp == nullptr || e == nullptr || e->hostName == nullptr) return 0;
    // The block is gathered here and put out once at the end, so a value that cannot be written
    // returns before any of this client's text reaches the stream.
    std::string out = "\t" + std::string(e->hostName) + "(";
    out += (e->flags & kReadOnly) ? "ro," : "rw,";
    out += (e->flags & kAsync) ? "async,no_wdelay," : "sync,no_wdelay,";
    if (e->flags & kNoHide) out += "nohide,";
    if (e->flags & kCrossMount) out += "crossmnt,";
    if (e->flags & kInsecurePort) out += "insecure,";
    out += (e->flags & kRootSquash) ? "root_squash," : "no_root_squash,";
    if (e->flags & kAllSquash) out += "all_squash,";
    if (!(e->flags & kNoSubtreeCheck)) out += "subtree_check,";
    if (e->flags & kInsecureLocks) out += "insecure_locks,";
    if (e->flags & kNoAcl) out += "noacl,";
    if (e->flags & kFsid) out += Format("fsid=%d,", e->fsid);
    // The values read from a file, written so that the file reads back.
    std::string value;
    auto option = [&](const char *name, const char *text) {
        if (!OptionValue(text, &value)) {
            QLIBC_LOG(LOG_ERR, "the %s value of %s:%s cannot be written", name, e->hostName,
                      e->path);
            return false;
        }
        out += name + value + ",";
        return true;
    };
    if (e->uuid != nullptr && !option("fsid=", e->uuid)) return QLIBC_E_PARAM;
    // An empty mount point is the bare "mountpoint" option, without "=".
    if (e->mountPoint != nullptr &&
        !option(e->mountPoint[0] == '\0' ? "mountpoint" : "mountpoint=", e->mountPoint))
        return QLIBC_E_PARAM;
    const char *data = e->fslocData != nullptr ? e->fslocData : "";
    if (e->fslocMethod == DRAV_EXPORT_FSLOC_REFER) {
        if (!option("refer=", data)) return QLIBC_E_PARAM;
    } else if (e->fslocMethod == DRAV_EXPORT_FSLOC_REPLICAS) {
        if (!option("replicas=", data)) return QLIBC_E_PARAM;
    } else if (e->fslocMethod != DRAV_EXPORT_FSLOC_NONE) {
        QLIBC_LOG(LOG_ERR, "unknown fsloc method for %s:%s", e->hostName, e->path);
    }
    size_t flavours = 0;
    // The list ends at the first slot without a flavour; sys and krb5 give "sec=sys:krb5,".
    for (; flavours < std::size(e->secinfo) && e->secinfo[flavours].flavour != nullptr; ++flavours)
        out += (flavours == 0 ? "sec=" : ":") + std::string(e->secinfo[flavours].flavour->name);
    if (flavours > 0) out += ",";
    out += Ranges("squash_uids=", e->squashUids, e->squashUidsLen);
    out += Ranges("squash_gids=", e->squashGids, e->squashGidsLen);
    // These two come in every block and close it, which is why each option before them may end in
    // a comma.
    out += Format("anonuid=%d,anongid=%d)", e->anonUid, e->anonGid);
    return PutText(fp, out);
}

ExportEntry EntryFromClient(const char *szPath, const DRAV_NFS_EXT_CLIENT &c) {
    // Zeroed, so options a client has no field for stay unset. hostName points into the client,
    // which must outlive the entry.
    ExportEntry e{};
    e.hostName = c.host;
    (void)qlibc::CopyCut(e.path, szPath);
    if (c.writable == 0) e.flags |= kReadOnly;
    // A value outside the table leaves root squash off and both ids 0.
    if (c.squash >= 0 && c.squash < static_cast<int>(std::size(kSquash))) {
        if (kSquash[c.squash].rootSquash) e.flags |= kRootSquash;
        e.anonUid = kSquash[c.squash].uid;
        e.anonGid = kAnonGid;
    }
    if (c.sync == 0) e.flags |= kAsync;
    if (c.insecure == 1) e.flags |= kInsecurePort;
    const int fields[] = {c.sys, c.krb5, c.krb5i, c.krb5p};  // in the order of kFlavours
    // Counts the slots filled, not the flavours tried: krb5 and krb5p must land in slots 0 and 1,
    // as the writer stops at the first empty one.
    size_t n = 0;
    for (size_t i = 0; i < std::size(kFlavours); ++i)
        if (fields[i] == 1) e.secinfo[n++].flavour = &kFlavours[i];
    // With these bits the writer leaves out "subtree_check" and adds "insecure_locks" for every
    // client of a rule.
    e.flags |= kNoSubtreeCheck | kInsecureLocks;
    return e;
}

void ClientFromEntry(const ExportEntry &e, DRAV_NFS_EXT_CLIENT *c) {
    // This clears next too, so a client may be linked to a following one only after the call.
    memset(c, 0, sizeof(*c));
    (void)qlibc::CopyCut(c->host, e.hostName != nullptr ? e.hostName : "");
    c->writable = (e.flags & kReadOnly) ? 0 : 1;
    // With root squash on, uid 1024 gives 1 and any other uid, say 65534, gives 2, which would be
    // written back as 1025.
    c->squash = !(e.flags & kRootSquash) ? 0 : e.anonUid == 1024 ? 1 : 2;
    c->sync = (e.flags & kAsync) ? 0 : 1;
    c->insecure = (e.flags & kInsecurePort) ? 1 : 0;
    int *fields[] = {&c->sys, &c->krb5, &c->krb5i, &c->krb5p};
    // Flavours are matched by number, not by address, so records other than those of kFlavours
    // count too; an unknown number sets no field.
    for (size_t s = 0; s < std::size(e.secinfo) && e.secinfo[s].flavour != nullptr; ++s)
        for (size_t i = 0; i < std::size(kFlavours); ++i)
            if (e.secinfo[s].flavour->number == kFlavours[i].number) *fields[i] = 1;
}

int NFSExportClientsWrite(FILE *fp, const char *szPath, const DRAV_NFS_EXT_CLIENT *pFirst) {
    if (fp == nullptr || szPath == nullptr || pFirst == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    int code = NFSExportPathWrite(fp, szPath);
    // The first failure ends the loop and its code is returned.
    for (const DRAV_NFS_EXT_CLIENT *c = pFirst; code == 0 && c != nullptr; c = c->next) {
        ExportEntry e = EntryFromClient(szPath, *c);
        code = NFSExportOptionsWrite(fp, &e);
    }
    return code;
}

}  // namespace drav::nfs
