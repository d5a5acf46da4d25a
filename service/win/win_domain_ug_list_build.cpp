/*
 * Starts a background refresh of the domain user or group lists, for one domain or for the whole
 * domain list. DRAVWinDomainUGListBuild prepares the domains and clears old lists, then a detached
 * child does the slow work in DomainUGListQuery. A return of 0 means that a builder runs, not that
 * the lists are ready.
 */
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "service/win/win_domain_lists.h"

namespace {

// Before a full refresh the lists of the type go, except those of the domains
// fetched now, which only a complete answer replaces.
void RemoveOldLists(const drav::win::ListKind &kind, const QLIBSZLIST *pDomains) {
    // The paths are spelled exactly as the query writes them, with the name upper-cased, because
    // they are compared as plain strings with what glob finds.
    std::set<std::string> keep;
    for (int i = 0; i < pDomains->nItem; ++i) {
        const char *szDomain = QLIBCSzListGet(pDomains, i);
        char szUpper[128];
        if (drav::win::UsableDomainName(szDomain) &&
            QLIBCUnicodeUTF8StrUpper(szDomain, szUpper, sizeof(szUpper)) >= 0)
            keep.insert(std::string(kind.szListBase) + "." + szUpper);
    }
    qlibc::Glob found;
    // For users this matches domain_user.CORP and also temporaries such as
    // domain_user.tmp.CORP.XXXXXX. The database, .db.domain_user, does not match.
    std::string pattern = std::string(kind.szListBase) + "*";
    if (found.Run(pattern.c_str(), 0) != 0) return;
    for (size_t i = 0; i < found.Count(); ++i)
        if (keep.count(found.Path(i)) == 0) (void)unlink(found.Path(i));
}

}  // namespace

int DRAVWinDomainUGListBuild(int type, const char *szDomain) {
    using namespace drav::win;
    if (!TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    qlibc::SzListPtr domains(QLIBCSzListAlloc(1024));
    if (!domains) return -1;
    const ListKind *kind = KindOf(type);
    if (kind == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (szDomain != nullptr) {
        if (QLIBCSzListPush(qlibc::InOut(domains), szDomain) < 0) return -1;
    } else if (DRAVWinTrustDomainListGet(qlibc::InOut(domains)) != 0) {
        return -1;
    }
    // A running builder counts as success. This test must come before RemoveOldLists, which would
    // otherwise delete the temporaries that builder is filling.
    if (BuilderRunning(kind->szPidFile)) return 0;
    // Only for a full refresh: with one domain given, the keep set would hold just that one and
    // the lists of the others would go.
    if (szDomain == nullptr) RemoveOldLists(*kind, domains.get());
    // The builder, a child of init that nobody waits for, never returns into
    // the caller's code.
    qlibc::proc::ChildPlan plan;
    plan.noWait = true;
    qlibc::proc::Child builder;
    bool started = builder.Call(
        [&] {
            // Runs in the child on its own copy of the memory, so the references stay good after
            // the caller has returned. The result here is the child's exit status.
            if (DomainUGListQuery(type, domains.get()) == 0) return 0;
            QLIBC_LOG(LOG_ERR, "query domain user/group fail using specify domain=%s",
                      szDomain != nullptr ? szDomain : "(null)");
            return 1;
        },
        plan);
    if (!started) {
        QLIBC_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
        return -1;
    }
    QLIBC_LOG(LOG_INFO, "domain %s starts building.", kind->szObject);
    return 0;
}
