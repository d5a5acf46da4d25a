/*
 * Tells whether the ports asked for clash with port-forward rules, firewall services, ports set
 * for built-in services or ports now in use. DRAVServiceIsPortConflict splits its texts into words
 * and runs the sources chosen by checkBits in a fixed order; the first error ends the check with
 * -1. The first three sources also add the shared ports to the caller's list, while the last one
 * only answers yes or no. Names in the skip text keep a service from clashing with its own ports.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/service_errors.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

constexpr const char kInfo[] = "/etc/dravinfo.conf";
constexpr const char kRuleConf[] = "/etc/portforward/rule.conf";
constexpr const char kHttpVhost[] = "/usr/drav/etc/httpd-vhost.conf-user";
constexpr const char kHttpsVhost[] = "/usr/drav/etc/httpd-ssl-vhost.conf-user";

using Words = std::vector<std::string>;
using ServicesPtr = qlibc::Owner<DRAV_FW_SERVICE, DRAVFirewallServiceFree>;
using RangePtr = qlibc::Owner<DRAV_PORT_RANGE, QLIBPortRangeFree>;

// The fields of a text split at any of the separators (qlibc::Fields), each a
// word of its own for the C calls that take them.
Words WordsOf(std::string_view text, const char *szSeparators) {
    // The fields are views into text and carry no end mark of their own; the copies made from them
    // do.
    const std::vector<std::string_view> fields = qlibc::Fields(text, szSeparators);
    return {fields.begin(), fields.end()};
}

bool Has(const Words &words, std::string_view word) {
    // The match is exact and minds upper and lower case.
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Both ends belong to the span, so a single port has first equal to last.
struct Span {
    unsigned first, last;
};

// One item of a port text: a port, or two joined by the separator. False on error.
bool ParseSpan(std::string_view item, char separator, Span *pSpan) {
    std::string text(qlibc::TrimBlanks(item));
    size_t cut = text.find(separator);
    // A separator at either end leaves one side empty: "-80" and "80-" are refused.
    if (cut == 0 || (cut != std::string::npos && cut + 1 == text.size())) return false;
    // Without a separator the one port serves as both ends, so "80" becomes 80 to 80.
    std::string a = text.substr(0, cut), b = cut == std::string::npos ? a : text.substr(cut + 1);
    // Both ends are checked as text first, because atoi cannot report a bad number.
    if (DRAVServicePortNumIsValid(a.c_str()) != 1 || DRAVServicePortNumIsValid(b.c_str()) != 1)
        return false;
    // The ends may come in either order: "90-80" gives 80 to 90.
    unsigned x = static_cast<unsigned>(atoi(a.c_str())), y = static_cast<unsigned>(atoi(b.c_str()));
    *pSpan = {std::min(x, y), std::max(x, y)};
    return true;
}

bool Spans(const char *szText, char separator, std::vector<Span> *pSpans) {
    for (const std::string &item : WordsOf(szText, ",")) {
        Span s;
        // Spans read before the bad item stay in pSpans, so a caller must drop the vector when
        // this fails.
        if (!ParseSpan(item, separator, &s)) return false;
        pSpans->push_back(s);
    }
    return true;
}

int PushConflict(DRAV_SERVICE_CONF_PORT **ppList, unsigned first, unsigned last) {
    auto *p = static_cast<DRAV_SERVICE_CONF_PORT *>(calloc(1, sizeof(DRAV_SERVICE_CONF_PORT)));
    // The list is still unchanged at this point, so a failed allocation loses none of the earlier
    // conflicts.
    if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    p->protocol = 3;
    p->kind = first != last ? 1 : 0;
    p->firstPort = static_cast<int>(first);
    p->lastPort = static_cast<int>(last);
    // New items go to the front, so the list holds the conflicts in the reverse of the order in
    // which they were found.
    p->pNext = *ppList;
    *ppList = p;
    return 0;
}

// The ports text (':' ranges) against another port text ('-' ranges): 1 when they
// share a port, each shared piece put into the list; 0; -1 on a malformed text.
int Compare(const char *szPorts, const char *szOther, DRAV_SERVICE_CONF_PORT **ppList) {
    std::vector<Span> mine, theirs;
    // Both texts are read in full before the first comparison, so a malformed one adds nothing to
    // the list.
    if (!Spans(szPorts, ':', &mine) || !Spans(szOther, '-', &theirs))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    int found = 0;
    for (const Span &a : mine)
        for (const Span &b : theirs) {
            // Two spans are apart when one begins after the other ends; touching at a single port
            // counts as shared.
            if (b.first > a.last || b.last < a.first) continue;
            // The shared piece runs from the higher start to the lower end: 8000:8010 against
            // 8005-8020 gives 8005 to 8010.
            if (PushConflict(ppList, std::max(a.first, b.first), std::min(a.last, b.last)) < 0)
                return -1;
            // The loops go on after a hit, so that the list gets each shared piece and not just
            // the first.
            found = 1;
        }
    return found;
}

int PortForwardRules(const Words &skip, const char *szPorts, DRAV_SERVICE_CONF_PORT **ppList) {
    struct stat st;
    // Without a rule file there are no rules to clash with, which is no error.
    if (stat(kRuleConf, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    // A failed allocation takes the same error path as a failed read.
    int n = names ? QLIBCFileEnumSection(kRuleConf, qlibc::InOut(names)) : -1;
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBCFileEnumSection" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
        // A section that was listed but yields no keys counts as an error, not as an empty rule.
        if (!hash || QLIBCFileGetSection(kRuleConf, name, qlibc::InOut(hash)) <= 0) {
            QLIBC_LOG(LOG_ERR, "Section not found or failed to get section(%s) from %s", name,
                      kRuleConf);
            return -1;
        }
        const char *id = QLIBCSzHashGetValue(hash.get(), "service_id");
        // A rule without a service_id cannot be skipped. This test comes before the one for the
        // required keys, so a skipped rule may lack them.
        if (id != nullptr && Has(skip, id)) continue;
        const char *sPort = QLIBCSzHashGetValue(hash.get(), "s_port");
        const char *rPort = QLIBCSzHashGetValue(hash.get(), "r_port");
        if (QLIBCSzHashGetValue(hash.get(), "protocol name") == nullptr || sPort == nullptr ||
            rPort == nullptr)
            return QLIBC_FAIL(QLIBC_E_PARAM);
        // Both ports of the rule are compared; when they are the same, a clash is put into the
        // list twice.
        for (const char *other : {sPort, rPort}) {
            int rc = Compare(szPorts, other, ppList);
            if (rc < 0) return -1;
            found |= rc;
        }
    }
    return found;
}

int FirewallServices(const Words &skip, const char *szPorts, const char *szProtocol,
                     DRAV_SERVICE_CONF_PORT **ppList) {
    DRAV_FW_SERVICE *pRaw = nullptr;
    int n = DRAVFirewallServiceEnum(&pRaw);
    // The list gets its owner before n is looked at, so it is freed on the error path too.
    ServicesPtr services(pRaw);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enumerate services" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    char protocol[1024];
    (void)qlibc::CopyCut(protocol, sizeof(protocol), szProtocol);
    int bits = DRAVServiceProtocolParse(protocol);
    // A protocol text that cannot be parsed leaves no bits, so no service matches and the result
    // is 0.
    if (bits < 0) bits = 0;
    int found = 0;
    for (const DRAV_FW_SERVICE *s = services.get(); s != nullptr; s = s->pNext) {
        // A service counts only when it shares a protocol bit with the request and has destination
        // ports.
        if (Has(skip, s->szName) || (s->dstProtocol & bits) == 0 || s->pDstPorts == nullptr)
            continue;
        for (int i = 0; i < s->pDstPorts->nItem; ++i) {
            // Each list item is a port text of its own, which may hold several ports and '-'
            // ranges.
            int rc = Compare(szPorts, QLIBCSzListGet(s->pDstPorts, i), ppList);
            if (rc < 0) return -1;
            found |= rc;
        }
    }
    return found;
}

// Adds the port (or for "ftplowport" the passive range) of one key; 0 or -1.
int GetServicePort(const char *szKey, DRAV_PORT_RANGE *pSet) {
    // The read is given a size of 1024, so value must point to a buffer at least that large.
    auto read = [](const char *key, char *value) {
        int rc = QLIBCFileGetKeyValue(kInfo, key, value, 1024, 0);
        if (rc < 0) QLIBC_LOG(LOG_ERR, "Failed to get [%s] info from [%s].", key, kInfo);
        return rc;
    };
    char first[1024] = "", last[1024] = "";
    if (strcmp(szKey, "ftplowport") == 0) {
        if (read("ftphighport", last) < 0) return -1;
        // An empty upper end means that no passive range is set: nothing is added, and the lower
        // end is not read.
        if (last[0] == '\0') return 0;
        if (read("ftplowport", first) < 0) return -1;
    } else {
        if (read(szKey, first) < 0) return -1;
        // A service without a port set adds nothing and is no error.
        if (first[0] == '\0') return 0;
        (void)qlibc::CopyCut(last, sizeof(last), first);
    }
    // From here a single port and the passive range are handled alike, as a first and a last port.
    if (DRAVServicePortNumIsValid(first) != 1 || DRAVServicePortNumIsValid(last) != 1) return -1;
    DRAV_SERVICE_CONF_PORT item{0, 1, 0, atoi(first), atoi(last), nullptr};
    return QLIBPortRangeAdd(pSet, &item);
}

int BuiltInPorts(const Words &skip, const char *szPorts, DRAV_SERVICE_CONF_PORT **ppList) {
    struct Row {
        // The alias is a second name under which the skip text can exempt the row.
        const char *name, *alias;
        // An unused key is null; only "ftp" has two, its own port and its passive range.
        const char *keys[2];
    };
    static constexpr Row kRows[] = {
        {"ftp", nullptr, {"ftpport", "ftplowport"}},
        {"http_extra", "http", {"httpport", nullptr}},
        {"kvs", nullptr, {"admin_port", nullptr}},
        {"kvs_https", nullptr, {"secure_admin_port", nullptr}},
        {"webdav_http", nullptr, {"WebDavPort", nullptr}},
        {"webdavs_https", nullptr, {"secure_WebDavPort", nullptr}},
        {"syslog_server", nullptr, {"syslogport", nullptr}},
    };
    // The owners free all three sets on each way out of the function.
    RangePtr builtIn(QLIBPortRangeCreate()), asked(QLIBPortRangeCreate()),
        both(QLIBPortRangeCreate());
    if (!builtIn || !asked || !both) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeCreate()");
        return -1;
    }
    for (const Row &row : kRows) {
        // Skipping "http" therefore exempts "http_extra" as well.
        if (Has(skip, row.name) || (row.alias != nullptr && Has(skip, row.alias))) continue;
        // One port that cannot be read fails the whole check, but the keys of skipped services are
        // not read at all.
        for (const char *key : row.keys)
            if (key != nullptr && GetServicePort(key, builtIn.get()) < 0) {
                QLIBC_LOG(LOG_ERR, "Failed to GetServicePort(), service = [%s]", row.name);
                QLIBC_LOG(LOG_ERR, "Failed to GetAllNonSkipServicePort()");
                return -1;
            }
    }
    if (QLIBPortRangeImport(asked.get(), szPorts) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeImport().");
        return -1;
    }
    if (QLIBPortRangeOverlap(builtIn.get(), asked.get(), both.get()) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeOverlap()");
        return -1;
    }
    // Without a collision the caller's list stays as it was.
    if (both->pRanges == nullptr) return 0;
    // The caller's items and the collisions become one sorted, merged list.
    for (DRAV_SERVICE_CONF_PORT *p = *ppList; p != nullptr; p = p->pNext)
        if (QLIBPortRangeAdd(both.get(), p) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeJoin()");
            return -1;
        }
    // The old list is freed only after each of its items was added, so a failure above leaves the
    // caller's list whole. This relies on QLIBPortRangeAdd keeping no pointer into the items it is
    // given.
    DRAVServicePortInfoFree(*ppList);
    *ppList = both->pRanges;
    // The caller now owns the list; without this reset the owner of "both" would free it on
    // return.
    both->pRanges = nullptr;
    both->count = 0;
    return 1;
}

// 1 when a "Listen" port of the virtual-host file lies in the range for a name
// that does not own the file; the owner's ports are struck from the ports in use.
int VHostTest(const std::string &name, const char *szKind, const char *szFile, Span range,
              std::vector<int> *pUsed) {
    char value[1024] = "";
    // This limit stands unless the read below returns more than 1.
    int max = 30;
    if (QLIBCFileGetKeyValue(kInfo, "maxvhost", value, sizeof(value), 0) > 1) max = atoi(value);
    // The number sizes the array below, so it is held to 1 to 100 before use.
    if (max < 1 || max > 100) {
        QLIBC_LOG(LOG_ERR, "wrong max vhost num: %d", max);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::vector<int> listen(static_cast<size_t>(max));
    // A file that cannot be opened gives 0 ports and so no conflict, but more "Listen" lines than
    // max make the call fail.
    int n = DRAVVHostPortGet(szFile, listen.data(), max);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "DRAVVHostPortGet() failed!! file[%s]", szFile);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    // "http_extra" counts as an owner of the "http" file, in line with its alias in BuiltInPorts.
    bool owns = name == szKind || (name == "http_extra" && strcmp(szKind, "http") == 0);
    for (int i = 0; i < n; ++i) {
        // The owner's ports go from pUsed whether they lie in the range or not; the owner gets no
        // 1 from this function.
        if (owns)
            pUsed->erase(std::remove(pUsed->begin(), pUsed->end(), listen[i]), pUsed->end());
        else if (static_cast<unsigned>(listen[i]) >= range.first &&
                 static_cast<unsigned>(listen[i]) <= range.last)
            return 1;
    }
    return 0;
}

int PortsInUse(const Words &skip, const Words &items, const Words &protocols) {
    DRAV_FW_SERVICE *pRaw = nullptr;
    int nServices = DRAVFirewallServiceEnum(&pRaw);
    ServicesPtr services(pRaw);
    if (nServices < 0) {
        QLIBC_ERR(drav::service::kErrServicesUnread);
        QLIBC_LOG(LOG_ERR, "Failed to enumerate services" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    for (const std::string &item : items) {
        size_t cut = item.find(':');
        // atoi stops at the ':', so "8000:8010" gives 8000 here and 8010 from the text behind the
        // cut.
        unsigned a = static_cast<unsigned>(atoi(item.c_str()));
        unsigned b =
            cut == std::string::npos ? a : static_cast<unsigned>(atoi(item.c_str() + cut + 1));
        Span range{std::min(a, b), std::max(a, b)};
        // Its array holds one entry per port of the range.
        if ((range.first == 0 && range.last == 0) || range.last > 65535) {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "Invalid Argument!!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        // These are the bits tested against dstProtocol below: 1 goes with "tcp" and 2 with "udp".
        for (int bit : {1, 2}) {
            if (!Has(protocols, bit == 1 ? "tcp" : "udp")) continue;
            // Both ends count, so 8000 to 8010 needs 11 entries. n goes in as the room in the
            // array and comes back as the number of ports found; a failed query sets it to 0.
            int cap = static_cast<int>(range.last - range.first + 1), n = cap;
            std::vector<int> used(static_cast<size_t>(cap));
            if (DRAVNetPortUsedGet(used.data(), &n, static_cast<int>(range.first),
                                   static_cast<int>(range.last), bit) < 0)
                n = 0;
            // Cuts off the unfilled entries, which would otherwise pass for ports in use.
            used.resize(static_cast<size_t>(n));
            for (const std::string &name : skip) {
                for (auto [kind, file] :
                     {std::pair{"http", kHttpVhost}, std::pair{"https", kHttpsVhost}}) {
                    int rc = VHostTest(name, kind, file, range, &used);
                    // A conflict and an error both end the whole check here, before the remaining
                    // names and items are looked at.
                    if (rc != 0) return rc;
                }
                const DRAV_FW_SERVICE *s =
                    nServices > 0 ? DRAVFirewallServiceFind(services.get(), name.c_str()) : nullptr;
                if (s == nullptr || (s->dstProtocol & bit) == 0 || s->pDstPorts == nullptr)
                    continue;
                for (int i = 0; i < s->pDstPorts->nItem; ++i) {
                    std::vector<Span> own;
                    // A port text that cannot be read is passed over here, whereas in Compare it
                    // is an error.
                    if (!Spans(QLIBCSzListGet(s->pDstPorts, i), '-', &own)) continue;
                    // Ports held by a skipped service are its own and do not count as taken.
                    for (const Span &o : own)
                        used.erase(std::remove_if(used.begin(), used.end(),
                                                  [&](int p) {
                                                      return static_cast<unsigned>(p) >= o.first &&
                                                             static_cast<unsigned>(p) <= o.last;
                                                  }),
                                   used.end());
                }
            }
            // What is left is in use by something other than the skipped services.
            if (!used.empty()) return 1;
        }
    }
    return 0;
}

}  // namespace

int DRAVServiceIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocol,
                              int checkBits, DRAV_SERVICE_CONF_PORT **ppConflicts) {
    // The caller must set *ppConflicts to null or to a list it owns before the call, since new
    // items are linked in front of what is there.
    if (szSkip == nullptr || szPorts == nullptr || szProtocol == nullptr ||
        ppConflicts == nullptr || checkBits < 1 || checkBits > 31) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Invalid Argument!!");
        return -1;
    }
    std::string lower(szProtocol);
    lower.resize(std::min<size_t>(lower.size(), 1023));
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const Words skip = WordsOf(szSkip, " ,"), items = WordsOf(szPorts, " ,"),
                protocols = WordsOf(lower, " ,");
    int found = 0;
    // The bits add up: 6 checks the rules and the firewall services.
    if (checkBits & 2) {
        int rc = PortForwardRules(skip, szPorts, ppConflicts);
        if (rc < 0) return -1;
        found |= rc;
    }
    if (checkBits & 4) {
        int rc = FirewallServices(skip, szPorts, szProtocol, ppConflicts);
        if (rc < 0) return -1;
        found |= rc;
    }
    // This source comes after the two that push single items, because on a collision it merges
    // their items with its own into a new list.
    if (checkBits & 8) {
        int rc = BuiltInPorts(skip, szPorts, ppConflicts);
        if (rc < 0) return -1;
        found |= rc;
    }
    // This source adds no items, so a result of 1 can come with an empty list.
    if (checkBits & 16) {
        int rc = PortsInUse(skip, items, protocols);
        if (rc < 0) return -1;
        found |= rc;
    }
    return found;
}
