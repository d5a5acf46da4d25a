// The holder every platform seam keeps its tables in: which table is in force
// with and without the fixture directory, and a table installed over both.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/seam.h"
#include "support/files.h"

namespace {

struct Ops {
    int (*which)();
};

const Ops kReal = {[] { return 1; }};
const Ops kFixture = {[] { return 2; }};
const Ops kInstalled = {[] { return 3; }};

struct Case {
    const char *name;
    bool fixtureTable = false;  // the seam has a fixture table
    bool fixtureDir = false;    // the fixture directory exists
    bool installed = false;     // a test installed its own table
    int expected;
};

const Case kCases[] = {
    {.name = "RealWithoutFixtureDir", .fixtureTable = true, .expected = 1},
    {.name = "FixtureWithFixtureDir", .fixtureTable = true, .fixtureDir = true, .expected = 2},
    {.name = "NoFixtureTableStaysReal", .fixtureDir = true, .expected = 1},
    {.name = "InstalledOverReal", .fixtureTable = true, .installed = true, .expected = 3},
    {.name = "InstalledOverFixture",
     .fixtureTable = true,
     .fixtureDir = true,
     .installed = true,
     .expected = 3},
};

class SeamChoice : public testing::TestWithParam<Case> {};

TEST_P(SeamChoice, TableInForce) {
    const Case &c = GetParam();
    if (c.fixtureDir) testsupport::MakeDirs(qlibc::platform::kMachineFixtureDir);
    qlibc::platform::Seam<Ops> seam(kReal, c.fixtureTable ? &kFixture : nullptr);
    if (c.installed) {
        EXPECT_EQ(seam.Install(&kInstalled), nullptr);
    }
    EXPECT_EQ(seam.Current().which(), c.expected);
    // Restoring gives back the installed table and the choice without it.
    if (c.installed) {
        EXPECT_EQ(seam.Install(nullptr), &kInstalled);
        EXPECT_NE(seam.Current().which(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SeamChoice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The directory is looked for at every use: one made after the first call counts.
TEST(Seam, FixtureMadeLaterCounts) {
    qlibc::platform::Seam<Ops> seam(kReal, &kFixture);
    EXPECT_EQ(seam.Current().which(), 1);
    testsupport::MakeDirs(qlibc::platform::kMachineFixtureDir);
    EXPECT_EQ(seam.Current().which(), 2);
    ASSERT_EQ(rmdir(qlibc::platform::kMachineFixtureDir), 0);
    EXPECT_EQ(seam.Current().which(), 1);
}

}  // namespace
