// The writers' temporary files: a rewrite killed at a random moment leaves its
// temporary beside the file, and the next rewrite of the file removes it, while
// a temporary whose writer still runs and files that only look like temporaries
// stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/kill_moments.h"
#include "support/planted.h"

using testsupport::DirNames;
using testsupport::WriteFile;

namespace {

constexpr const char *kTempDir = "/tmp/tempconf";
constexpr const char *kTempConf = "/tmp/tempconf/test.conf";
// Names of the temporaries' shape that a person or another program gave.
const std::vector<std::string> kLookAlikes = {
    "test.conf", "test.conf.Ab3xyz", "test.conf.Ab3xyzQQQ", "test.conf.backup", "test.confXYZabc"};

}  // namespace

TEST(FileTemp, AKilledRewritesTemporaryGoesWithTheNextRewrite) {
    testsupport::MakeDirs(kTempDir);
    for (const std::string &name : kLookAlikes)
        WriteFile(std::string(kTempDir) + "/" + name, "a=0\n");
    std::mt19937 rng(58);
    int left = 0;
    testsupport::KillAtRandomMoments(
        40, rng, [] {},
        [] {
            std::string big(64 * 1024, 'x');
            for (int i = 0; i < 40; ++i)
                if (QLIBCFileSetKeyValue(kTempConf, "a", (std::to_string(i) + big).c_str(),
                                         nullptr) != 1)
                    return 1;
            return 0;
        },
        [] {},
        [&] {
            left += DirNames(kTempDir).size() > kLookAlikes.size();
            ASSERT_EQ(QLIBCFileSetKeyValue(kTempConf, "a", "1", nullptr), 1);
            EXPECT_EQ(DirNames(kTempDir), kLookAlikes) << "the next rewrite leaves only the files";
        });
    EXPECT_GT(left, 0) << "some kill came inside a rewrite";
}

TEST(FileTemp, ATemporaryInUseStays) {
    testsupport::MakeDirs(kTempDir);
    WriteFile(kTempConf, "a=0\n");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    testsupport::HoldingChild writer([&] {
        static qlibc::file::Rewrite rw;  // open until the child ends
        if (rw.Open(kTempConf, qlibc::file::NewFileOwner()) != 0) return false;
        return write(pipeFds[1], rw.TempName().c_str(), rw.TempName().size()) > 0;
    });
    ASSERT_TRUE(writer.Held());
    char name[256] = {};
    ASSERT_GT(read(pipeFds[0], name, sizeof(name) - 1), 0);
    ASSERT_EQ(QLIBCFileSetKeyValue(kTempConf, "a", "1", nullptr), 1);
    EXPECT_TRUE(testsupport::Exists(name)) << "another writer's temporary in use: " << name;
    writer.Release();
    ASSERT_EQ(QLIBCFileSetKeyValue(kTempConf, "a", "2", nullptr), 1);
    EXPECT_EQ(DirNames(kTempDir), std::vector<std::string>{"test.conf"}) << "its writer has gone";
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// An account that can write the folder plants a link at every name a template
// had when only three of its characters were drawn (the rest a hash of them,
// which anyone can compute): root's rewrite still makes a temporary of its
// own, of six drawn characters, and writes through none of the links.
TEST(FileTemp, AnAccountCannotFillATemplate) {
    const testsupport::Victim victim;
    WriteFile("/tmp/filled.conf", "a=0\n");
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int planted = testsupport::AsAccount([&] {
        std::string name = "/tmp/filled.conf.XXXXXX";
        const size_t at = name.size() - 6;
        for (const char a : std::string_view(kAlphabet))
            for (const char b : std::string_view(kAlphabet))
                for (const char c : std::string_view(kAlphabet)) {
                    name[at] = a;
                    name[at + 1] = b;
                    name[at + 2] = c;
                    // FNV-1a of the file name and the three, as the old names had it.
                    uint64_t h = 0xcbf29ce484222325ULL;
                    for (unsigned char ch : std::string_view(name).substr(5, name.size() - 8))
                        h = (h ^ ch) * 0x100000001b3ULL;
                    for (size_t i = 3; i < 6; ++i, h /= 62) name[at + i] = kAlphabet[h % 62];
                    if (symlink(victim.Path().c_str(), name.c_str()) != 0) return 1;
                }
        return 0;
    });
    ASSERT_EQ(planted, 0);
    EXPECT_EQ(QLIBCFileSetKeyValue("/tmp/filled.conf", "a", "1", nullptr), 1);
    EXPECT_EQ(testsupport::ReadFile("/tmp/filled.conf"), "a=1\n");
    victim.ExpectKept();

    std::string name;
    qlibc::Fd fd(qlibc::file::MakeTemp("/tmp/filled.conf.XXXXXX", &name));
    ASSERT_TRUE(fd.Ok());
    EXPECT_TRUE(std::regex_match(name, std::regex("/tmp/filled\\.conf\\.[A-Za-z0-9]{9}"))) << name;
}

// What a killed maker left at the names of a template in /tmp goes with the
// next maker of the template, and only that: root's own file and what a
// rewrite of it made beside it, root's own work folder with what it holds;
// never what an account put at such a name, nor one still held.
TEST(FileTemp, TheSweepTakesOnlyADeadMakersOwn) {
    constexpr const char *kTemplate = "/tmp/work.XXXXXX";
    const qlibc::Fd tmp(open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(tmp.Ok());
    // Every name is held while the others are made (a maker sweeps first),
    // then let go as a killed maker lets it go.
    std::vector<std::unique_ptr<qlibc::Fd>> holds;
    auto drawn = [&](const std::string &tmpl) {
        std::string name;
        holds.push_back(std::make_unique<qlibc::Fd>(qlibc::file::MakeTemp(tmpl.c_str(), &name)));
        EXPECT_TRUE(holds.back()->Ok());
        return name;
    };
    auto rootsFolder = [&] {
        std::string name;
        holds.push_back(std::make_unique<qlibc::Fd>(
            qlibc::file::MakeTempDirAt(tmp.Get(), "work.XXXXXX", 0700, &name)));
        EXPECT_TRUE(holds.back()->Ok());
        WriteFile("/tmp/" + name + "/half.db", "half");
        return "/tmp/" + name;
    };
    auto theirs = [&](bool folder) {
        const std::string name = drawn(kTemplate);
        EXPECT_EQ(unlink(name.c_str()), 0);
        if (folder)
            EXPECT_EQ(
                testsupport::AsAccount([&] { return mkdir(name.c_str(), 0755) == 0 ? 0 : 1; }), 0);
        else
            testsupport::PlantFile(name, "the account's");
        return name;
    };
    const std::string outer = drawn(kTemplate);
    const struct {
        const char *what;
        std::string path;
        bool swept;
    } cases[] = {
        {"root's file", outer, true},
        {"a rewrite's temporary of it", drawn(outer + ".XXXXXX"), true},
        {"root's work folder with a file", rootsFolder(), true},
        {"a file of the account's", theirs(false), false},
        {"a folder of the account's", theirs(true), false},
    };
    std::string heldName;
    const qlibc::Fd held(qlibc::file::MakeTemp(kTemplate, &heldName));
    ASSERT_TRUE(held.Ok());
    holds.clear();
    std::string made;
    qlibc::Fd next(qlibc::file::MakeTemp(kTemplate, &made));
    ASSERT_TRUE(next.Ok());
    EXPECT_TRUE(testsupport::Exists(heldName)) << "one still held stays";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testsupport::Exists(c.path), !c.swept) << c.path;
    }
}
