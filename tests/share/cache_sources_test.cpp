// The user, group and share caches against the writers of their sources: a
// source replaced again while a build reads it, a source written over in
// place with its times put back, smb.conf written over between two reads of
// a build; and the lookups in a process of few descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drav/inside.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_at_call.h"
#include "support/share_fixture.h"
#include "support/wait.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {
namespace cache_sources {

constexpr const char *kConf = "/usr/drav/etc/smb.conf";

// A new file renamed over path, as a writer that replaces it does; plain
// calls, for a step that runs in a child's holding thread. false on failure.
bool Replace(const char *path, const std::string &content) {
    const std::string temp = std::string(path) + ".new";
    FILE *f = fopen(temp.c_str(), "we");
    if (f == nullptr) return false;
    const bool written = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && written && rename(temp.c_str(), path) == 0;
}

// The account files of the users user0000.. and the groups beside them:
// enough lines that a build reads for some milliseconds.
void ManyAccounts(int users) {
    testsupport::ShareAccounts();
    std::string passwd = ReadFile("/etc/passwd"), group = ReadFile("/etc/group");
    for (int i = 0; i < users; ++i) {
        char line[128];
        (void)snprintf(line, sizeof(line), "user%04d:x:%d:100::/home/user%04d:/bin/sh\n", i,
                       2000 + i, i);
        passwd += line;
        (void)snprintf(line, sizeof(line), "group%04d:x:%d:Alice\n", i, 72000 + i);
        group += line;
    }
    WriteFile("/etc/passwd", passwd);
    WriteFile("/etc/group", group);
    // The lookup by name reads the shadow line too.
    WriteFile("/etc/shadow",
              ReadFile("/etc/shadow") + "gone:!:1:0:99999:7:::0\nfirst:!:1:0:99999:7:::0\n", 0600);
}

bool UserFound(const char *szName) {
    DRAVUSER *pUser = nullptr;
    const bool found = DRAVUserGet(szName, &pUser) == 0;
    DRAVUserFree(pUser);
    return found;
}

bool GroupFound(const char *szName) {
    DRAV_GROUP_DB *pDB = DRAVGroupDBOpenDefault();
    if (pDB == nullptr) return false;
    char szUpper[128];
    const int n = QLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper));
    const bool found = n > 0 && DRAVGroupDBCheckExists(pDB, szUpper, n, nullptr, 0) == 1;
    DRAVGroupDBClose(pDB);
    return found;
}

// A field of a user's or a share's record, "(none)" when it is not found.
template <class R, int (*kGet)(const char *, R **), void (*kFree)(R *)>
std::string FieldOf(const char *szName, char *R::*field) {
    R *pRecord = nullptr;
    std::string value = "(none)";
    if (kGet(szName, &pRecord) == 0) value = pRecord->*field;
    kFree(pRecord);
    return value;
}
constexpr auto UserField = FieldOf<DRAVUSER, DRAVUserGet, DRAVUserFree>;
constexpr auto ShareField = FieldOf<DRAVSHARE, DRAVShareGet, DRAVShareFree>;

}  // namespace cache_sources
}  // namespace

using namespace cache_sources;

// A writer replaces a source, and replaces it again as the build that the
// first change set off closes the file it read, the second change deleting
// an entry: the reader and a fresh process answer the last state.
TEST(CacheSources, ASourceReplacedAgainWhileABuildReadsItIsReadAgain) {
    testsupport::Appliance appliance;
    ManyAccounts(3000);
    const struct Row {
        const char *what, *source, *added, *dropped;
        bool (*found)(const char *);
        const char *addedName, *droppedName;
    } rows[] = {
        {"a user deleted from /etc/passwd", "/etc/passwd",
         "first:x:6001:100::/home/first:/bin/sh\n", "gone:x:6000:100::/home/gone:/bin/sh\n",
         UserFound, "first", "gone"},
        {"a group deleted from /etc/group (read twice by the build)", "/etc/group",
         "firstgrp:x:76001:\n", "gonegrp:x:76000:\n", GroupFound, "firstgrp", "gonegrp"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string base = ReadFile(row.source);
        WriteFile(row.source, base + row.dropped);
        const std::string second = base + row.dropped + row.added, last = base + row.added;
        std::atomic<bool> armed{false};
        const int status = testsupport::InChildAtCalls(
            {SYS_close},
            [&](const testsupport::HeldCall &call) {
                if (armed && call.pid == getpid() && call.FdPath() == row.source) {
                    armed = false;
                    (void)Replace(row.source, last);
                }
            },
            [&] {
                if (!row.found(row.droppedName)) return 1;
                if (!Replace(row.source, second)) return 2;
                armed = true;
                // Built again from the second file, which the third replaces
                // as the build closes it.
                if (!row.found(row.addedName)) return 3;
                if (armed) return 4;
                return row.found(row.droppedName) ? 5 : 0;
            });
        EXPECT_EQ(0, status) << "5: the reader still finds " << row.droppedName;
        EXPECT_EQ(0, testsupport::InChild([&] { return row.found(row.droppedName) ? 1 : 0; }))
            << "a fresh process finds " << row.droppedName;
    }
}

// A source written over in place at its size, its times put back (a restore,
// touch -r, an editor that keeps times): the reader that keeps the caches
// open and a fresh process read the new text.
TEST(CacheSources, ASourceWrittenOverWithItsTimesPutBackIsSeen) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile("/etc/shadow",
              "root:!:1:0:99999:7:::0\nAlice:$1$a$hash:19000:0:99999:7:::0\n"
              "bob:!:19000:0:99999:7:::0\n",
              0600);
    WriteFile(kConf, "[global]\n\tworkgroup=W\n[known]\n\tpath=/volume1/aaa\n");
    const struct Row {
        const char *what, *source, *from, *to;
        std::string (*read)();
        const char *was, *now;
    } rows[] = {
        {"a home in /etc/passwd", "/etc/passwd", "/home/bob:", "/home/bib:",
         [] { return UserField("bob", &DRAVUSER::szHome); }, "/home/bob", "/home/bib"},
        {"a password hash in /etc/shadow", "/etc/shadow", "$1$a$hash", "$1$a$HASH",
         [] { return UserField("Alice", &DRAVUSER::szPasswd); }, "$1$a$hash", "$1$a$HASH"},
        {"a share's path in smb.conf", kConf, "/volume1/aaa", "/volume1/bbb",
         [] { return ShareField("known", &DRAVSHARE::szPath); }, "/volume1/aaa", "/volume1/bbb"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.was, row.read());
        std::string content = ReadFile(row.source);
        const size_t at = content.find(row.from);
        ASSERT_NE(std::string::npos, at);
        content.replace(at, strlen(row.from), row.to);
        struct stat before;
        ASSERT_EQ(0, stat(row.source, &before));
        {
            const int fd = open(row.source, O_WRONLY | O_CLOEXEC);
            ASSERT_LE(0, fd);
            EXPECT_EQ(static_cast<ssize_t>(content.size()),
                      pwrite(fd, content.data(), content.size(), 0));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            EXPECT_EQ(0, futimens(fd, times));
            ASSERT_EQ(0, close(fd));
        }
        struct stat after;
        ASSERT_EQ(0, stat(row.source, &after));
        ASSERT_EQ(before.st_size, after.st_size);
        ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << "the time put back";
        EXPECT_EQ(row.now, row.read()) << "the reader";
        EXPECT_EQ(0, testsupport::InChild([&] { return row.read() == row.now ? 0 : 1; }))
            << "a fresh process";
    }
}

// smb.conf written over in place by another writer while a build reads it,
// between its first read and its next: the reader and a fresh process answer
// what it holds now, at its beginning and at its end.
TEST(CacheSources, SmbConfWrittenOverWhileABuildReadsItIsReadAgain) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    // More than one read of the build's stream holds.
    constexpr int kShares = 3000;
    std::string conf = "[global]\n\tworkgroup=W\n";
    for (int i = 0; i < kShares; ++i) {
        char section[96];
        (void)snprintf(section, sizeof(section), "[s%04d]\n\tpath=/volume1/p%04d\n", i, i);
        conf += section;
    }
    ASSERT_GT(conf.size(), 65536u * 1.2);
    WriteFile(kConf, conf);
    std::string rewritten = conf;
    for (const char *from : {"/volume1/p0000\n", "/volume1/p2999\n"})
        rewritten[rewritten.find(from) + strlen("/volume1/")] = 'q';
    std::atomic<bool> armed{true};
    auto answers = [] {
        if (ShareField("s0000", &DRAVSHARE::szPath) != "/volume1/q0000") return 1;
        return ShareField("s2999", &DRAVSHARE::szPath) != "/volume1/q2999" ? 2 : 0;
    };
    const int status = testsupport::InChildAtCalls(
        {SYS_read},
        [&](const testsupport::HeldCall &call) {
            if (!armed || call.pid != getpid() || call.FdPath() != kConf || call.FdOffset() <= 0)
                return;
            armed = false;
            const int fd = open(kConf, O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)pwrite(fd, rewritten.data(), rewritten.size(), 0);
                (void)close(fd);
            }
        },
        [&] {
            const int rc = answers();
            return armed ? 9 : rc;
        });
    EXPECT_EQ(0, status) << "1: the beginning as it was read first";
    EXPECT_EQ(0, testsupport::InChild(answers)) << "a fresh process";
}

// Lookups in a process of few descriptors (RLIMIT_NOFILE 8 to 18), before
// the caches are built and after: each answers right, or fails at once as a
// cache that did not open (0x0900) or a lock not taken (0x0400); and what
// such a process leaves answers right in the next one.
TEST(CacheSources, LookupsWithFewDescriptorsAnswerRightOrFailAtOnce) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kConf,
              "[global]\n\tworkgroup=W\n[known]\n\tpath=/volume1/known\n\tread list = Alice\n");
    struct Lookup {
        const char *what;
        // 1 the right answer, 0 none (the error code tells), -1 a wrong one.
        int (*ask)();
    };
    static const Lookup lookups[] = {
        {"DRAVShareGet",
         [] {
             DRAVSHARE *p = nullptr;
             const int rc = DRAVShareGet("known", &p);
             const int right =
                 rc != 0 ? 0
                 : strcmp(p->szPath, "/volume1/known") == 0 && strcmp(p->szReadList, "Alice") == 0
                     ? 1
                     : -1;
             DRAVShareFree(p);
             return right;
         }},
        {"DRAVShareGetByAttrStr",
         [] {
             DRAVSHARE *p = nullptr;
             const int rc = DRAVShareGetByAttrStr("/volume1/known/sub", 1, &p);
             const int right = rc != 0 ? 0 : strcmp(p->szName, "known") == 0 ? 1 : -1;
             DRAVShareFree(p);
             return right;
         }},
        {"DRAVUserGet",
         [] {
             DRAVUSER *p = nullptr;
             const int rc = DRAVUserGet("alice", &p);
             const int right = rc != 0 ? 0 : strcmp(p->szName, "Alice") == 0 ? 1 : -1;
             DRAVUserFree(p);
             return right;
         }},
        {"DRAVUserGetByUid",
         [] {
             DRAVUSER *p = nullptr;
             const int rc = DRAVUserGetByUid(1026, &p);
             const int right = rc != 0 ? 0 : strcmp(p->szName, "Alice") == 0 ? 1 : -1;
             DRAVUserFree(p);
             return right;
         }},
    };
    // 0 when every lookup answered right (or, with fewOk, failed at once and
    // clearly); else 10 times the lookup's place and what went wrong.
    auto askAll = [](bool fewOk) {
        int i = 0;
        for (const Lookup &l : lookups) {
            ++i;
            const auto t0 = std::chrono::steady_clock::now();
            const int right = l.ask();
            const int code = QLIBCErrGet();
            const double took = testsupport::SecondsSince(t0);
            if (right < 0) return 10 * i + 1;
            if (took > 2) return 10 * i + 2;
            // The lookup by uid asks the C library where the cache gives no
            // answer: 0x2A00 when that lookup fails too.
            if (right == 0 && !(fewOk && (code == 0x0900 || code == 0x0400 ||
                                          (code == 0x2A00 && l.ask == lookups[3].ask)))) {
                fprintf(stderr, "%s: 0x%04X\n", l.what, code);
                return 10 * i + 3;
            }
        }
        return 0;
    };
    // The sanitized build checks the type of each virtual call once, through
    // a pipe, which a process without a free descriptor cannot make: every
    // call is made once here, so that the children inherit the answers. The
    // caches this process kept are closed, so that no child's close of them
    // meets a descriptor it opened itself.
    ASSERT_EQ(0, askAll(false));
    drav::account::ResetKeptCaches();
    for (bool built : {false, true}) {
        for (int limit = 8; limit <= 18; ++limit) {
            SCOPED_TRACE((built ? "caches built, limit " : "no caches, limit ") +
                         std::to_string(limit));
            if (built) {
                ASSERT_EQ(0, testsupport::InChild([&] { return askAll(false); }));
            } else {
                for (const std::string &f : testsupport::ListTree("/tmp"))
                    if (f.starts_with(".db.")) (void)unlink(("/tmp/" + f).c_str());
            }
            EXPECT_EQ(0, testsupport::InChild([&] {
                          // Bounded: a wait of seconds for a descriptor ends the child.
                          alarm(8);
                          (void)close_range(3, ~0U, 0);
                          const struct rlimit rl = {static_cast<rlim_t>(limit),
                                                    static_cast<rlim_t>(limit)};
                          if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 99;
                          return askAll(true);
                      }))
                << "x1 a wrong answer, x2 a wait, x3 another failure; 142 killed by its alarm";
            EXPECT_EQ(0, testsupport::InChild([&] { return askAll(false); }))
                << "after the process of few descriptors";
        }
    }
}
