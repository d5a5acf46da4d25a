// A stand-in for the export-entry library "/lib/libexportent.so": it parses an
// exports file as the NFS server does and gives one entry per client of each line.
// A line that is not of the exports syntax ends the pass with errno EINVAL, so
// that no caller rewrites a file it could not read whole. Loading, unloading,
// setexportent and endexportent each append a line to "/tmp/exportent_stub.calls".
// Builds with EXPORTENT_STUB_WITHOUT_SET, _GET or _END leave out that entry point.
// It uses no C++ inline variable of the standard library (std::ranges, ...): such a
// symbol is unique to the loader, which then never unloads the library.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include/drav_exportent.h"

namespace {

constexpr char kCalls[] = "/tmp/exportent_stub.calls";

void Note(const std::string &line) {
    if (FILE *fp = fopen(kCalls, "ae")) {
        fprintf(fp, "%s\n", line.c_str());
        fclose(fp);
    }
}

constexpr DRAV_EXPORT_FLAVOUR kFlavours[] = {{"sys", DRAV_EXPORT_SEC_SYS},
                                             {"krb5", DRAV_EXPORT_SEC_KRB5},
                                             {"krb5i", DRAV_EXPORT_SEC_KRB5I},
                                             {"krb5p", DRAV_EXPORT_SEC_KRB5P}};

// One client of one line, as parsed.
struct Entry {
    std::string hostName;
    std::string path;
    int flags = 0;
    int anonUid = 0;
    int anonGid = 0;
    std::vector<int> squashUids;  // pairs
    std::vector<int> squashGids;
    int fsid = 0;
    bool hasMountPoint = false;
    std::string mountPoint;
    int fslocMethod = DRAV_EXPORT_FSLOC_NONE;
    std::string fslocData;
    std::string uuid;  // empty: none
    std::vector<const DRAV_EXPORT_FLAVOUR *> secinfo;
};

// What a client without options gets: read-only, root squashed, synchronous, no
// subtree check, the anonymous ids those of nobody.
constexpr int kDefaultFlags =
    DRAV_EXPORT_READ_ONLY | DRAV_EXPORT_ROOT_SQUASH | DRAV_EXPORT_NO_SUBTREE_CHECK;
constexpr int kNobody = 65534;
constexpr size_t kHostMax = 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// "\ooo" escapes decoded; any other backslash stays as it is.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
            IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            int v = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (v <= 0xFF && v != 0) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool ParseInt(std::string_view text, int *pValue) {
    if (text.empty() || text.size() > 11) return false;
    std::string s(text);
    char *end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *pValue = static_cast<int>(v);
    return true;
}

// "N" or "N-M", appended to a list of pairs.
bool ParseRange(std::string_view text, std::vector<int> *pList) {
    int lo = 0, hi = 0;
    size_t dash = text.find('-', 1);
    if (dash == std::string_view::npos) {
        if (!ParseInt(text, &lo)) return false;
        hi = lo;
    } else if (!ParseInt(text.substr(0, dash), &lo) || !ParseInt(text.substr(dash + 1), &hi)) {
        return false;
    }
    pList->push_back(lo);
    pList->push_back(hi);
    return true;
}

bool ParseFlavours(std::string_view list, Entry *e) {
    e->secinfo.clear();
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view name = list.substr(0, colon);
        const DRAV_EXPORT_FLAVOUR *found = nullptr;
        for (const DRAV_EXPORT_FLAVOUR &f : kFlavours)
            if (name == f.name) found = &f;
        if (found == nullptr) return false;
        bool listed = false;
        for (const DRAV_EXPORT_FLAVOUR *f : e->secinfo) listed = listed || f == found;
        if (!listed) e->secinfo.push_back(found);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return !e->secinfo.empty();
}

struct FlagWord {
    const char *word;
    int bit;
    bool set;
};
constexpr FlagWord kFlagWords[] = {
    {"ro", DRAV_EXPORT_READ_ONLY, true},
    {"rw", DRAV_EXPORT_READ_ONLY, false},
    {"async", DRAV_EXPORT_ASYNC, true},
    {"sync", DRAV_EXPORT_ASYNC, false},
    {"nohide", DRAV_EXPORT_NO_HIDE, true},
    {"hide", DRAV_EXPORT_NO_HIDE, false},
    {"crossmnt", DRAV_EXPORT_CROSS_MOUNT, true},
    {"insecure", DRAV_EXPORT_INSECURE_PORT, true},
    {"secure", DRAV_EXPORT_INSECURE_PORT, false},
    {"root_squash", DRAV_EXPORT_ROOT_SQUASH, true},
    {"no_root_squash", DRAV_EXPORT_ROOT_SQUASH, false},
    {"all_squash", DRAV_EXPORT_ALL_SQUASH, true},
    {"no_all_squash", DRAV_EXPORT_ALL_SQUASH, false},
    {"subtree_check", DRAV_EXPORT_NO_SUBTREE_CHECK, false},
    {"no_subtree_check", DRAV_EXPORT_NO_SUBTREE_CHECK, true},
    {"insecure_locks", DRAV_EXPORT_INSECURE_LOCKS, true},
    {"no_auth_nlm", DRAV_EXPORT_INSECURE_LOCKS, true},
    {"secure_locks", DRAV_EXPORT_INSECURE_LOCKS, false},
    {"auth_nlm", DRAV_EXPORT_INSECURE_LOCKS, false},
    {"noacl", DRAV_EXPORT_NO_ACL, true},
    {"no_acl", DRAV_EXPORT_NO_ACL, true},
    {"acl", DRAV_EXPORT_NO_ACL, false},
};

// The options of one client, comma-separated, applied over the entry's defaults.
bool ParseOptions(std::string_view text, Entry *e) {
    std::vector<std::string_view> items;
    while (true) {
        size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        std::string_view opt = items[i];
        if (opt.empty()) continue;
        size_t eq = opt.find('=');
        std::string_view key = opt.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? "" : opt.substr(eq + 1);
        bool known = false;
        for (const FlagWord &w : kFlagWords) {
            if (eq != std::string_view::npos || opt != w.word) continue;
            e->flags = w.set ? e->flags | w.bit : e->flags & ~w.bit;
            known = true;
        }
        if (known || (eq == std::string_view::npos && (opt == "wdelay" || opt == "no_wdelay")))
            continue;
        if (key == "mountpoint" || key == "mp") {
            e->hasMountPoint = true;
            e->mountPoint = std::string(value);
        } else if (eq == std::string_view::npos) {
            return false;
        } else if (key == "anonuid") {
            if (!ParseInt(value, &e->anonUid)) return false;
        } else if (key == "anongid") {
            if (!ParseInt(value, &e->anonGid)) return false;
        } else if (key == "fsid") {
            if (value == "root") {
                e->flags |= DRAV_EXPORT_FSID;
                e->fsid = 0;
            } else if (ParseInt(value, &e->fsid)) {
                e->flags |= DRAV_EXPORT_FSID;
            } else if (!value.empty()) {
                e->uuid = std::string(value);
            } else {
                return false;
            }
        } else if (key == "refer" || key == "replicas") {
            if (value.empty()) return false;
            e->fslocMethod = key == "refer" ? DRAV_EXPORT_FSLOC_REFER : DRAV_EXPORT_FSLOC_REPLICAS;
            e->fslocData = std::string(value);
        } else if (key == "sec") {
            if (!ParseFlavours(value, e)) return false;
        } else if (key == "squash_uids" || key == "squash_gids") {
            auto &list = key == "squash_uids" ? e->squashUids : e->squashGids;
            list.clear();
            // The list runs on over the items that are numbers or ranges.
            if (!value.empty() && !ParseRange(value, &list)) return false;
            while (i + 1 < items.size() && !items[i + 1].empty() && ParseRange(items[i + 1], &list))
                ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The tokens of one logical line: blank-separated, double quotes grouping (and
// dropped), "#" outside quotes ending the line.
std::vector<std::string> Tokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string token;
    bool inToken = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
            continue;
        }
        if (!quoted && c == '#') break;
        if (!quoted && IsBlank(c)) {
            if (inToken) tokens.push_back(token);
            token.clear();
            inToken = false;
            continue;
        }
        token += c;
        inToken = true;
    }
    if (inToken) tokens.push_back(token);
    return tokens;
}

// A host as the server matches it: without white space, a control byte, "(",
// ")" or "#", short enough for a client record.
bool HostIsPlain(std::string_view host) {
    if (host.empty() || host.size() >= kHostMax || host[0] == '-') return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '(' || c == ')' || c == '#') return false;
    }
    return true;
}

// The entry of one client field "host(options)" or "host" over the line's defaults.
bool ParseClient(const std::string &field, const Entry &defaults, Entry *e) {
    *e = defaults;
    size_t open = field.find('(');
    if (open == std::string::npos) {
        e->hostName = field;
    } else {
        if (field.back() != ')' || field.find_first_of("()", open + 1) != field.size() - 1)
            return false;
        e->hostName = field.substr(0, open);
        if (!ParseOptions(std::string_view(field).substr(open + 1, field.size() - open - 2), e))
            return false;
    }
    // A client without a host is everyone, as the NFS server reads it.
    if (e->hostName.empty()) e->hostName.assign(1, '*');
    return HostIsPlain(e->hostName);
}

// Whether a "#" outside quotes makes the rest of the text a comment.
bool EndsInComment(std::string_view text) {
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == '#' && !quoted) return true;
    }
    return false;
}

// The state of the one pass.
FILE *g_fp = nullptr;
int g_openErr = 0;
int g_failed = 0;
std::vector<Entry> g_line;
size_t g_next = 0;
DRAV_EXPORT_ENTRY g_entry;

// The entries of one logical line's fields; false when the line is of the wrong form.
bool ParseLine(const std::vector<std::string> &fields) {
    Entry defaults;
    defaults.flags = kDefaultFlags;
    defaults.anonUid = defaults.anonGid = kNobody;
    defaults.path = Unescape(fields[0]);
    if (defaults.path.empty() || defaults.path.size() >= DRAV_EXPORT_PATH_SIZE ||
        defaults.path.find('\0') != std::string::npos)
        return false;
    // A field beginning with "-" gives default options to the clients after it on
    // the line ("-" alone gives none); it is never a client. "host(options)" with
    // such a host names no client the server can match: it is left out.
    bool anyClient = false;
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string &field = fields[i];
        if (field[0] == '-' && field.find('(') != std::string::npos) {
            anyClient = true;
        } else if (field[0] == '-') {
            if (!ParseOptions(std::string_view(field).substr(1), &defaults)) return false;
        } else {
            Entry e;
            if (!ParseClient(field, defaults, &e)) return false;
            g_line.push_back(std::move(e));
            anyClient = true;
        }
    }
    // A path without clients is exported to everyone with the defaults.
    if (!anyClient) {
        Entry e;
        if (!ParseClient("*", defaults, &e)) return false;
        g_line.push_back(std::move(e));
    }
    return true;
}

// The entries of the next line that exports anything; false at the end or on a fault.
[[maybe_unused]] bool NextLine() {
    g_line.clear();
    g_next = 0;
    std::string logical;
    char *buf = nullptr;
    size_t room = 0;
    while (true) {
        ssize_t n = getline(&buf, &room, g_fp);
        if (n >= 0) {
            std::string_view text(buf, static_cast<size_t>(n));
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            logical.append(text);
            // A backslash at the end of a line joins the next one to it.
            if (!logical.empty() && logical.back() == '\\' && !EndsInComment(logical)) {
                logical.pop_back();
                continue;
            }
        } else if (ferror(g_fp)) {
            g_failed = errno != 0 ? errno : EIO;
            free(buf);
            return false;
        }
        std::vector<std::string> fields = Tokens(logical);
        logical.clear();
        if (fields.empty()) {
            if (n < 0) break;
            continue;
        }
        bool ok = ParseLine(fields);
        if (!ok) {
            g_line.clear();
            g_failed = EINVAL;
        }
        free(buf);
        return ok;
    }
    free(buf);
    return false;
}

[[maybe_unused]] const DRAV_EXPORT_ENTRY *Record(const Entry &e) {
    memset(&g_entry, 0, sizeof(g_entry));
    g_entry.hostName = e.hostName.c_str();
    memcpy(g_entry.path, e.path.c_str(), e.path.size() + 1);
    g_entry.flags = e.flags;
    g_entry.anonUid = e.anonUid;
    g_entry.anonGid = e.anonGid;
    g_entry.squashUids = e.squashUids.empty() ? nullptr : e.squashUids.data();
    g_entry.squashUidsLen = static_cast<int>(e.squashUids.size() / 2);
    g_entry.squashGids = e.squashGids.empty() ? nullptr : e.squashGids.data();
    g_entry.squashGidsLen = static_cast<int>(e.squashGids.size() / 2);
    g_entry.fsid = e.fsid;
    g_entry.mountPoint = e.hasMountPoint ? e.mountPoint.c_str() : nullptr;
    g_entry.fslocMethod = e.fslocMethod;
    g_entry.fslocData = e.fslocMethod != DRAV_EXPORT_FSLOC_NONE ? e.fslocData.c_str() : nullptr;
    g_entry.uuid = e.uuid.empty() ? nullptr : e.uuid.c_str();
    for (size_t i = 0; i < e.secinfo.size() && i + 1 < DRAV_EXPORT_SEC_SLOTS; ++i)
        g_entry.secinfo[i].flavour = e.secinfo[i];
    return &g_entry;
}

void EndPass() {
    if (g_fp != nullptr) fclose(g_fp);
    g_fp = nullptr;
    g_openErr = g_failed = 0;
    g_line.clear();
    g_next = 0;
}

__attribute__((constructor)) void Loaded() {
    Note("load");
}

__attribute__((destructor)) void Unloaded() {
    EndPass();
    Note("unload");
}

}  // namespace

extern "C" {

#ifndef EXPORTENT_STUB_WITHOUT_SET
__attribute__((visibility("default"))) void setexportent(const char *szFile, const char *szMode) {
    Note(std::string("setexportent\t") + szFile + "\t" + szMode);
    EndPass();
    g_fp = fopen(szFile, "re");
    if (g_fp == nullptr) {
        g_openErr = errno != 0 ? errno : EIO;
        return;
    }
    struct stat st;
    if (fstat(fileno(g_fp), &st) != 0)
        g_openErr = errno;
    else if (S_ISDIR(st.st_mode))
        g_openErr = EISDIR;
    if (g_openErr != 0) {
        fclose(g_fp);
        g_fp = nullptr;
    }
}
#endif

#ifndef EXPORTENT_STUB_WITHOUT_GET
__attribute__((visibility("default"))) const DRAV_EXPORT_ENTRY *getexportent(int, int) {
    int err = g_fp == nullptr ? (g_openErr != 0 ? g_openErr : EBADF) : 0;
    while (err == 0 && g_next >= g_line.size()) {
        if (g_failed != 0 || !NextLine()) {
            err = g_failed;
            break;
        }
    }
    if (err == 0 && g_next < g_line.size()) {
        const DRAV_EXPORT_ENTRY *e = Record(g_line[g_next++]);
        errno = 0;
        return e;
    }
    errno = err;
    return nullptr;
}
#endif

#ifndef EXPORTENT_STUB_WITHOUT_END
__attribute__((visibility("default"))) void endexportent(void) {
    Note("endexportent");
    EndPass();
}
#endif

}  // extern "C"
