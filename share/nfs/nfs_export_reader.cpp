#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ranges>

#include "share/nfs/nfs_internal.h"

namespace drav::nfs {

namespace {

// What a client without options gets: read-only, root squashed, synchronous, no
// subtree check, the anonymous ids those of nobody.
constexpr int kDefaultFlags = kReadOnly | kRootSquash | kNoSubtreeCheck;
constexpr int kNobody = 65534;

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

// "N" or "N-M".
bool ParseRange(std::string_view text, std::pair<int, int> *pRange) {
    size_t dash = text.find('-', 1);
    if (dash == std::string_view::npos) {
        if (!ParseInt(text, &pRange->first)) return false;
        pRange->second = pRange->first;
        return true;
    }
    return ParseInt(text.substr(0, dash), &pRange->first) &&
           ParseInt(text.substr(dash + 1), &pRange->second);
}

bool ParseFlavours(std::string_view list, ExportEntry *e) {
    e->secinfo.clear();
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view name = list.substr(0, colon);
        const Flavour *found = nullptr;
        for (const Flavour &f : kFlavours)
            if (name == f.name) found = &f;
        if (found == nullptr) return false;
        bool listed = false;
        for (const Flavour *f : e->secinfo) listed = listed || f == found;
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
    {"ro", kReadOnly, true},
    {"rw", kReadOnly, false},
    {"async", kAsync, true},
    {"sync", kAsync, false},
    {"nohide", kNoHide, true},
    {"hide", kNoHide, false},
    {"crossmnt", kCrossMount, true},
    {"insecure", kInsecurePort, true},
    {"secure", kInsecurePort, false},
    {"root_squash", kRootSquash, true},
    {"no_root_squash", kRootSquash, false},
    {"all_squash", kAllSquash, true},
    {"no_all_squash", kAllSquash, false},
    {"subtree_check", kNoSubtreeCheck, false},
    {"no_subtree_check", kNoSubtreeCheck, true},
    {"insecure_locks", kInsecureLocks, true},
    {"no_auth_nlm", kInsecureLocks, true},
    {"secure_locks", kInsecureLocks, false},
    {"auth_nlm", kInsecureLocks, false},
    {"noacl", kNoAcl, true},
    {"no_acl", kNoAcl, true},
    {"acl", kNoAcl, false},
};

// The options of one client, comma-separated, applied over the entry's defaults.
bool ParseOptions(std::string_view text, ExportEntry *e) {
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
            continue;  // the writer always writes no_wdelay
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
                e->flags |= kFsid;
                e->fsid = 0;
            } else if (ParseInt(value, &e->fsid)) {
                e->flags |= kFsid;
            } else if (!value.empty()) {
                e->uuid = std::string(value);
            } else {
                return false;
            }
        } else if (key == "refer" || key == "replicas") {
            if (value.empty()) return false;
            e->fslocMethod = key == "refer" ? kFslocRefer : kFslocReplicas;
            e->fslocData = std::string(value);
        } else if (key == "sec") {
            if (!ParseFlavours(value, e)) return false;
        } else if (key == "squash_uids" || key == "squash_gids") {
            auto &list = key == "squash_uids" ? e->squashUids : e->squashGids;
            list.clear();
            // The list runs on over the items that are numbers or ranges.
            std::pair<int, int> range;
            if (!value.empty()) {
                if (!ParseRange(value, &range)) return false;
                list.push_back(range);
            }
            while (i + 1 < items.size() && !items[i + 1].empty() &&
                   ParseRange(items[i + 1], &range)) {
                list.push_back(range);
                ++i;
            }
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

// The entry of one client token "host(options)" or "host" over the line's defaults.
bool ParseClient(const std::string &token, const ExportEntry &defaults, ExportEntry *e) {
    *e = defaults;
    size_t open = token.find('(');
    if (open == std::string::npos) {
        e->hostName = token;
    } else {
        if (token.back() != ')' || token.find_first_of("()", open + 1) != token.size() - 1)
            return false;
        e->hostName = token.substr(0, open);
        if (!ParseOptions(std::string_view(token).substr(open + 1, token.size() - open - 2), e))
            return false;
    }
    // A client without a host is everyone, as the NFS server reads it.
    if (e->hostName.empty()) e->hostName = "*";
    return HostIsPlain(e->hostName);
}

}  // namespace

bool HostIsPlain(std::string_view host) {
    if (host.empty() || host.size() >= sizeof(DRAV_NFS_EXT_CLIENT{}.host)) return false;
    // A field that begins with "-" after the path gives default options.
    if (host[0] == '-') return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '(' || c == ')' || c == '#') return false;
    }
    return true;
}

int ExportReader::Set(const char *szFile, const char *szMode) {
    End();
    fp_.reset(qlibc::file::OpenStream(szFile, szMode));
    if (fp_ == nullptr) return errno != 0 ? errno : EIO;
    file_ = szFile;
    struct stat st;
    int code = fstat(fileno(fp_.get()), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code != 0) {
        fp_.reset();
        return code;
    }
    owner_ = qlibc::file::OwnerOf(st);
    reader_ = std::make_unique<qlibc::file::LineReader>(fp_.get());
    return 0;
}

void ExportReader::End() {
    reader_.reset();
    fp_.reset();
    line_.clear();
    next_ = 0;
    lineNo_ = 0;
    failed_ = 0;
}

const ExportEntry *ExportReader::Get() {
    while (next_ >= line_.size()) {
        if (reader_ == nullptr || failed_ != 0 || !NextLine()) return nullptr;
    }
    return &line_[next_++];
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

// The entries of one logical line's tokens; false when the line is of the wrong form.
bool ExportReader::ParseLine(std::vector<std::string> tokens) {
    ExportEntry defaults;
    defaults.flags = kDefaultFlags;
    defaults.anonUid = defaults.anonGid = kNobody;
    defaults.path = Unescape(tokens[0]);
    if (defaults.path.empty() || defaults.path.size() >= sizeof(DRAV_NFS_EXT_RULE{}.path) ||
        defaults.path.find('\0') != std::string::npos)
        return false;
    // A field beginning with "-" gives default options to the clients after it on
    // the line ("-" alone gives none); it is never a client. "host(options)" with
    // such a host, as older releases wrote it, names no client the server can
    // match: it is left out, and so the next rewrite drops it.
    bool anyClient = false;
    for (const std::string &field : tokens | std::views::drop(1)) {
        if (field[0] == '-' && field.find('(') != std::string::npos) {
            QLIBC_LOG(LOG_ERR, "%s: line %ld: client %s left out, no host begins with \"-\"",
                      file_.c_str(), lineNo_, field.c_str());
            anyClient = true;
        } else if (field[0] == '-') {
            if (!ParseOptions(std::string_view(field).substr(1), &defaults)) return false;
        } else {
            ExportEntry e;
            if (!ParseClient(field, defaults, &e)) return false;
            line_.push_back(std::move(e));
            anyClient = true;
        }
    }
    // A path without clients is exported to everyone with the defaults, as the
    // server reads it.
    if (!anyClient) {
        ExportEntry e;
        if (!ParseClient("*", defaults, &e)) return false;
        line_.push_back(std::move(e));
    }
    return true;
}

// The entries of the next line that exports anything; false at the end or on a fault.
bool ExportReader::NextLine() {
    line_.clear();
    next_ = 0;
    std::string logical;
    std::string_view text;
    bool more = true;
    while (more) {
        more = reader_->Next(&text);
        if (more) {
            ++lineNo_;
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            logical.append(text);
            // A backslash at the end of a line joins the next one to it.
            if (!logical.empty() && logical.back() == '\\' && !EndsInComment(logical)) {
                logical.pop_back();
                continue;
            }
        } else if (reader_->Failed()) {
            failed_ = QLIBC_E_READ;
            return false;
        }
        std::vector<std::string> tokens = Tokens(logical);
        logical.clear();
        if (tokens.empty()) continue;
        if (!ParseLine(std::move(tokens))) {
            QLIBC_LOG(LOG_ERR, "%s: line %ld is no exports line", file_.c_str(), lineNo_);
            line_.clear();
            failed_ = QLIBC_E_BADTEXT;
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace drav::nfs
