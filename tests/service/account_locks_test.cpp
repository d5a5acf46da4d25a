// The named locks are root's alone: an account that holds what it can of every
// lock file keeps none of root's lookups waiting. As itself it still reads,
// without the lock, what is only ever replaced whole (the information file) or
// given whole (the kernel's host name); the share cache, which a change writes
// in place, and the user cache, whose secret files are root's, refuse it at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drav_service.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/lock_holder.h"
#include "support/planted.h"
#include "support/share_fixture.h"
#include "support/wait.h"

namespace {

void Lookups() {
    testsupport::Appliance()
        .Info({{"timezone", "Asia_Tokyo"}, {"runftpd", "yes"}, {"runsamba", "yes"}})
        .Volume("/volume1", 8);
    testsupport::ShareAccounts();
    testsupport::MakeDirs("/volume1/public");
    testsupport::WriteFile("/usr/drav/etc/smb.conf",
                           "[global]\n\tworkgroup=CORP\n[public]\n\tpath=/volume1/public\n");
    const std::string host = "nas1";
    ASSERT_EQ(0, sethostname(host.c_str(), host.size()));
}

struct Lookup {
    const char *what;
    std::function<bool()> answers;
};

const Lookup kRootsLookups[] = {
    {"a user",
     [] {
         DRAVUSER *p = nullptr;
         const bool ok = DRAVUserGet("alice", &p) == 0 && strcmp(p->szName, "Alice") == 0;
         DRAVUserFree(p);
         return ok;
     }},
    {"a share",
     [] {
         DRAVSHARE *p = nullptr;
         const bool ok = DRAVShareGet("public", &p) == 0 && strcmp(p->szName, "public") == 0;
         DRAVShareFree(p);
         return ok;
     }},
};

// What an account reads without the lock: files replaced whole, the kernel's name.
const Lookup kReadsWithout[] = {
    {"the time zone",
     [] {
         char zone[64];
         int length = 0;
         return DRAVZoneGet(zone, sizeof(zone), &length) == 0 && strcmp(zone, "Asia_Tokyo") == 0;
     }},
    {"whether FTP is on", [] { return DRAVFTPIsEnabled() == 1; }},
    {"whether Samba is on", [] { return DRAVWinSambaIsEnabled() == 1; }},
    {"the host name",
     [] {
         char name[64];
         return DRAVILnxGetHostname(name) == 1 && strcmp(name, "nas1") == 0;
     }},
};

// Each lookup answers within a second, in a child as the account when asked.
template <size_t N>
void ExpectAnswered(const Lookup (&lookups)[N], bool asAccount) {
    for (const Lookup &l : lookups) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto ask = [&] { return l.answers() ? 0 : 1; };
        EXPECT_EQ(0, asAccount ? testsupport::AsAccount(ask) : ask()) << l.what;
        EXPECT_LT(testsupport::SecondsSince(t0), 1.0) << l.what;
    }
}

}  // namespace

TEST(AccountLocks, NoAccountHoldsUpALookupOfRoots) {
    Lookups();
    ExpectAnswered(kRootsLookups, false);  // the caches built, every lock file made
    std::vector<std::string> files;
    for (const std::string &name : testsupport::DirNames("/tmp/lock"))
        files.push_back("/tmp/lock/" + name);
    ASSERT_FALSE(files.empty());
    const testsupport::AccountLocksHolder account(files);

    ExpectAnswered(kRootsLookups, false);
    ExpectAnswered(kReadsWithout, false);
    ExpectAnswered(kReadsWithout, true);
    // The share cache is written in place under its lock held exclusively, and
    // the user cache's secret files are root's: the account is refused at once.
    for (const Lookup &l : kRootsLookups) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(1, testsupport::AsAccount([&] { return l.answers() ? 0 : 1; })) << l.what;
        EXPECT_LT(testsupport::SecondsSince(t0), 1.0) << l.what;
    }
}
