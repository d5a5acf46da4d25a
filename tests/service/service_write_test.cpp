// The guarded write of a service section as the updater's TFTP step asks for
// it, the names it refuses, and the router tool stand-in's arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/tree.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The file that Request names by default, as a full path, so tests can read what a write left
// behind.
constexpr const char kFile[] = "/usr/drav/etc/services.d/drav_tftpsys.sc";
constexpr const char kTool[] = "/usr/drav/sbin/dravroutertool";

// Builds a request whose work argument is a set of bits. In the write tests 4 writes the service
// file and 2 calls the router tool; the safety copies use 1, 2 and 4 to choose what is copied.
DRAV_SERVICE_CONF_SET_ARG Request(int work, const char *file = "drav_tftpsys.sc",
                                  const char *section = "TFTP") {
    DRAV_SERVICE_CONF_SET_ARG req{};
    req.action = 1;
    req.restartFlags = 1;
    req.writeMode = 1;
    req.workFlags = work;
    snprintf(req.szFileName, sizeof(req.szFileName), "%s", file);
    snprintf(req.szSectionName, sizeof(req.szSectionName), "%s", section);
    // The value 1 picks /usr/drav/etc/services.d. The safety copy test shows that
    // /usr/local/etc/services.d is then left alone.
    req.dirBits = 1;
    return req;
}

// The TFTP section of the updater's step over the given destination ports.
DRAV_SERVICE_CONF_SECTION *Section(const char *name, DRAV_SERVICE_CONF_PORT *pDst) {
    // Fills a zeroed template and lets the library compose the record from it, so fields not set
    // here are zero or null. Callers free the returned section and the ports they passed in
    // separately.
    DRAV_SERVICE_CONF_SECTION tmpl{};
    snprintf(tmpl.szName, sizeof(tmpl.szName), "%s", name);
    strcpy(tmpl.szTitle, "TFTP");
    strcpy(tmpl.szDescription, "TFTP");
    // Section and key are separate fields here but share one value in the file, joined by a colon:
    // "firewall:firewall_service_opt_tftp".
    strcpy(tmpl.szTitleKeySection, "firewall");
    strcpy(tmpl.szTitleKey, "firewall_service_opt_tftp");
    strcpy(tmpl.szDescriptionKeySection, "firewall");
    strcpy(tmpl.szDescriptionKey, "firewall_service_desc_tftp");
    tmpl.portForward = 1;
    tmpl.pDstPorts = pDst;
    // Must start as null, since the compose call adds to the list it is given.
    DRAV_SERVICE_CONF_SECTION *pList = nullptr;
    EXPECT_EQ(DRAVServiceSectionInfoCompose(&tmpl, &pList), 0);
    return pList;
}

// Kind 0 is a single port with last left at 0, and kind 1 is the range from first to last.
// Protocol 1 is tcp and 2 is udp. Passing an earlier result as pList chains entries, and the
// newest one comes out first when the list is written.
DRAV_SERVICE_CONF_PORT *Port(int kind, int protocol, int first, int last,
                             DRAV_SERVICE_CONF_PORT *pList = nullptr) {
    DRAV_SERVICE_CONF_PORT tmpl{1, kind, protocol, first, last, nullptr};
    EXPECT_EQ(DRAVServicePortInfoCompose(&tmpl, &pList), 0);
    return pList;
}

TEST(ServiceWrite, TftpStepTwiceGivesOneSection) {
    Appliance().Info({}).StandIn("/usr/drav/etc/rc.d/S01iptables.sh");
    DRAV_SERVICE_CONF_PORT *pPorts = Port(0, 2, 69, 0);
    DRAV_SERVICE_CONF_SECTION *pSection = Section("TFTP", pPorts);
    const DRAV_SERVICE_CONF_SET_ARG req = Request(4);
    ASSERT_EQ(DRAVServiceConfSectionSet(&req, pSection), 0);
    // The same request again must replace the section and not add another one.
    ASSERT_EQ(DRAVServiceConfSectionSet(&req, pSection), 0);
    const std::string text = ReadFile(kFile);
    // First and last position are equal when the header occurs once. They would also be equal if
    // it were missing, which the read below rules out.
    EXPECT_EQ(text.find("[TFTP]"), text.rfind("[TFTP]"));
    DRAV_SERVICE_CONF_SECTION *pRead = nullptr;
    ASSERT_EQ(DRAVServiceConfSectionGet(kFile, "TFTP", &pRead), 0) << text;
    EXPECT_STREQ(pRead->szTitleKey, "firewall_service_opt_tftp");
    EXPECT_STREQ(pRead->szDescriptionKeySection, "firewall");
    EXPECT_EQ(pRead->portForward, 1);
    // The template had no source ports, and reading the section back must not invent an entry for
    // them.
    EXPECT_EQ(pRead->pSrcPorts, nullptr);
    char ports[16], protocol[16];
    // Ports and protocol come back in two buffers, although the file keeps them in one value,
    // "69/udp".
    ASSERT_EQ(DRAVServicePortsToStr(pRead->pDstPorts, ports, 16, protocol, 16), 0);
    EXPECT_STREQ(ports, "69");
    EXPECT_STREQ(protocol, "udp");
    // The read above goes through the library's own reader, which could share a mistake with the
    // writer. These lines pin the text in the file itself.
    for (const char *line :
         {"port_forward=\"yes\"", "desc=\"TFTP\"",
          "desc_key=\"firewall:firewall_service_desc_tftp\"", "title=\"TFTP\"",
          "title_key=\"firewall:firewall_service_opt_tftp\"", "dst.ports=\"69/udp\""})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_TRUE(Appliance::Calls().empty());  // nothing reloaded
    DRAVServiceSectionInfoFree(pRead);
    DRAVServiceSectionInfoFree(pSection);
    DRAVServicePortInfoFree(pPorts);
}

// Counts by searching again from one character after each hit. A bracketed section header cannot
// overlap itself, so every occurrence counts once.
size_t Count(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The rows differ in what stands under the header before the write. Each must end with a single
// [TFTP] section that has the new values and with its neighbour kept.
TEST(ServiceWrite, AnExistingSectionGetsTheNewBodyWhateverItHeld) {
    // The neighbour stands after or before [TFTP], so an empty body ends once at the next header
    // and once at the end of the file.
    const std::string other = "[OTHER]\ntitle=\"o\"\ndesc=\"o\"\ndst.ports=\"1/tcp\"\n";
    struct {
        const char *what;
        std::string before;
        const char *request;  // the section read back; the record is "TFTP"
    } cases[] = {
        {"empty body first", "[TFTP]\n" + other, "TFTP"},
        {"empty body last", other + "[TFTP]\n", "TFTP"},
        {"only comments", "[TFTP]\n# old\n" + other, "TFTP"},
        {"under the record's own name",
         "[TFTP]\ntitle=\"old\"\ndesc=\"old\"\ndst.ports=\"70/udp\"\n" + other, "tftp_old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Appliance().Info({});
        WriteFile(kFile, c.before);
        DRAV_SERVICE_CONF_PORT *pPorts = Port(0, 2, 69, 0);
        DRAV_SERVICE_CONF_SECTION *pSection = Section("TFTP", pPorts);
        // In the last row the request says "tftp_old" while the record is named "TFTP". The
        // record's name decides which section is written, so no [tftp_old] header may appear.
        const DRAV_SERVICE_CONF_SET_ARG req = Request(4, "drav_tftpsys.sc", c.request);
        EXPECT_EQ(DRAVServiceConfSectionSet(&req, pSection), 0);
        const std::string text = ReadFile(kFile);
        EXPECT_EQ(Count(text, "[TFTP]"), 1u) << text;
        EXPECT_EQ(Count(text, "[OTHER]"), 1u) << text;
        EXPECT_EQ(Count(text, "[tftp_old]"), 0u) << text;
        DRAV_SERVICE_CONF_SECTION *pRead = nullptr;
        ASSERT_EQ(DRAVServiceConfSectionGet(kFile, "TFTP", &pRead), 0) << text;
        EXPECT_STREQ(pRead->szTitle, "TFTP");
        EXPECT_STREQ(pRead->szTitleKey, "firewall_service_opt_tftp");
        char ports[16], protocol[16];
        ASSERT_EQ(DRAVServicePortsToStr(pRead->pDstPorts, ports, 16, protocol, 16), 0);
        // The last row held 70/udp before, so this value shows that the old ports were replaced.
        EXPECT_EQ(std::string(ports) + "/" + protocol, "69/udp");
        DRAVServiceSectionInfoFree(pRead);
        DRAVServiceSectionInfoFree(pSection);
        DRAVServicePortInfoFree(pPorts);
    }

    // A write the file refuses fails the call, and the file the call made goes.
    Appliance().Info({});
    DRAV_SERVICE_CONF_PORT *pPorts = Port(0, 2, 69, 0);
    DRAV_SERVICE_CONF_SECTION *pSection = Section("TFTP", pPorts);
    // Each value takes one line in the file, so a line break inside it cannot be stored. It is put
    // in after composing, so that the write is the step that has to refuse it.
    strcpy(pSection->szDescription, "two\nlines");
    const DRAV_SERVICE_CONF_SET_ARG req = Request(4, "drav_new.sc");
    EXPECT_EQ(DRAVServiceConfSectionSet(&req, pSection), -1);
    EXPECT_FALSE(Exists("/usr/drav/etc/services.d/drav_new.sc"));
    DRAVServiceSectionInfoFree(pSection);
    DRAVServicePortInfoFree(pPorts);
}

TEST(ServiceWrite, BadRequestsAndNamesAreRefused) {
    Appliance().Info({}).StandIn(kTool);
    DRAV_SERVICE_CONF_PORT *pPorts = Port(0, 1, 80, 0);
    DRAV_SERVICE_CONF_SECTION *pSection = Section("TFTP", pPorts);
    // A file name is refused when it is empty, holds a slash or is "..". A section name is refused
    // for a semicolon, a space or a slash; it also becomes an argument of the router tool.
    struct {
        const char *file, *section;
    } names[] = {{"../x", "TFTP"}, {"a/b", "TFTP"},  {"..", "TFTP"}, {"x.sc", "a;touch x"},
                 {"x.sc", "a b"},  {"x.sc", "../x"}, {"", "TFTP"}};
    for (const auto &n : names) {
        SCOPED_TRACE(std::string(n.file) + " " + n.section);
        // Both the file and the router step are requested, so the two checks after the loop cover
        // both effects.
        const DRAV_SERVICE_CONF_SET_ARG req = Request(4 | 2, n.file, n.section);
        errno = 0;
        EXPECT_EQ(DRAVServiceConfSectionSet(&req, pSection), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_FALSE(Exists("/usr/drav/etc/services.d/x.sc"));
    EXPECT_TRUE(Appliance::Calls().empty());

    // Mixed protocols fail before any check or file.
    DRAV_SERVICE_CONF_PORT *pMixed = Port(0, 2, 69, 0, Port(0, 1, 80, 0));
    // Composing a section with tcp and udp ports succeeds and only the write fails. The file puts
    // one protocol behind the whole port list, as in "6000:6010,5000/tcp", which leaves no form
    // for a mixed list.
    DRAV_SERVICE_CONF_SECTION *pBad = Section("TFTP", pMixed);
    const DRAV_SERVICE_CONF_SET_ARG req = Request(4);
    EXPECT_EQ(DRAVServiceConfSectionSet(&req, pBad), -1);
    EXPECT_FALSE(Exists(kFile));
    // Protocol 4 is refused when the port is composed, before any section exists.
    DRAV_SERVICE_CONF_PORT tmpl{1, 0, 4, 80, 0, nullptr}, *pNone = nullptr;
    EXPECT_EQ(DRAVServicePortInfoCompose(&tmpl, &pNone), -1);
    // A range must not run backwards: first 90 and last 80 are refused.
    tmpl = {1, 1, 1, 90, 80, nullptr};
    EXPECT_EQ(DRAVServicePortInfoCompose(&tmpl, &pNone), -1);
    DRAVServiceSectionInfoFree(pBad);
    DRAVServicePortInfoFree(pMixed);
    DRAVServiceSectionInfoFree(pSection);
    DRAVServicePortInfoFree(pPorts);
}

TEST(ServiceWrite, RouterToolGetsTheRangesAndCanRefuse) {
    // The administration ports move away from 5000, which the check would find taken.
    Appliance()
        .Info({{"admin_port", "5001"}, {"secure_admin_port", "5002"}})
        .StandIn(kTool, "echo \"$ROUTER_ANSWER\"");
    // A section of another service is in the file from the start and must survive both writes.
    WriteFile(kFile, "[OTHER]\ntitle=\"o\"\ndesc=\"o\"\ndst.ports=\"1/tcp\"\n");
    // The inner call runs first, so the single port is already in the list when the range is
    // added. The range is then written first.
    DRAV_SERVICE_CONF_PORT *pPorts = Port(1, 1, 6000, 6010, Port(0, 1, 5000, 0));
    DRAV_SERVICE_CONF_SECTION *pSection = Section("TFTP", pPorts);
    const DRAV_SERVICE_CONF_SET_ARG req = Request(2 | 4);
    ASSERT_EQ(DRAVServiceConfSectionSet(&req, pSection), 0);
    // The tool gets a range with a dash, 6000-6010, while the file stores it with a colon,
    // 6000:6010. The protocol is an argument of its own here.
    EXPECT_EQ(Appliance::Calls(), (std::vector<std::vector<std::string>>{
                                      {kTool, "--set", "TFTP", "6000-6010,5000", "tcp", "no"}}));
    setenv("ROUTER_ANSWER", "Exceed max router rule", 1);
    errno = 0;
    EXPECT_EQ(DRAVServiceConfSectionSet(&req, pSection), -1);
    EXPECT_NE(errno, 0);
    // Removed again so that later tests in this process do not get the refusal.
    unsetenv("ROUTER_ANSWER");
    // The section written before the refusal stays.
    EXPECT_NE(ReadFile(kFile).find("dst.ports=\"6000:6010,5000/tcp\""), std::string::npos);
    EXPECT_NE(ReadFile(kFile).find("[OTHER]"), std::string::npos);
    DRAVServiceSectionInfoFree(pSection);
    DRAVServicePortInfoFree(pPorts);
}

TEST(ServiceWrite, RestartReloadsFirewallAndRouter) {
    Appliance().StandIn("/usr/drav/etc/rc.d/S01iptables.sh").StandIn(kTool, "exit 1");
    EXPECT_EQ(DRAVServiceConfServRestart(0), -1);
    EXPECT_EQ(DRAVServiceConfServRestart(1 | 2), -1);
    // The list holds calls from the second request only, which shows that the request with 0 ran
    // nothing.
    EXPECT_EQ(Appliance::Calls(),
              (std::vector<std::vector<std::string>>{
                  {"/usr/drav/etc/rc.d/S01iptables.sh", "force-reload", "0", "/etc/firewall"},
                  {kTool, "--hup"}}));
}

}  // namespace

namespace {

// The suffix of a safety copy carries the process id. The library runs inside the test process, so
// the same id gives the same name; the value is fixed at program start and would not fit a forked
// child.
const std::string kCopy = ".tmp." + std::to_string(getpid());

// Puts one file in each of the three places a safety copy can cover. Two of them are copied as
// folders, the third is a single file.
void LiveConfiguration() {
    WriteFile("/usr/drav/etc/services.d/a.sc", "[a]\ntitle=\"a\"\n");
    WriteFile("/etc/firewall/x.conf", "rule 1\n");
    WriteFile("/etc/portforward/rule.conf", "[1]\nport=80\n");
}

}  // namespace

TEST(ServiceWrite, SafetyCopiesRoundTrip) {
    Appliance().Info({});
    LiveConfiguration();
    DRAV_SERVICE_CONF_SET_ARG req = Request(1 | 2 | 4);
    ASSERT_EQ(DRAVServiceConfBackup(&req), 0);
    EXPECT_EQ(ReadFile("/usr/drav/etc/services.d" + kCopy + "/a.sc"), "[a]\ntitle=\"a\"\n");
    EXPECT_EQ(ReadFile("/etc/firewall" + kCopy + "/x.conf"), "rule 1\n");
    EXPECT_EQ(ReadFile("/etc/portforward/rule.conf" + kCopy), "[1]\nport=80\n");
    EXPECT_FALSE(Exists("/usr/local/etc/services.d" + kCopy));

    // A failed change is undone by putting the copies back.
    WriteFile("/usr/drav/etc/services.d/a.sc", "broken\n");
    // This file is not in the copy. It has to be gone after the restore, so the folder must be
    // replaced as a whole and not just have its old files written over it.
    WriteFile("/usr/drav/etc/services.d/new.sc", "new\n");
    WriteFile("/etc/portforward/rule.conf", "broken\n");
    ASSERT_EQ(DRAVServiceConfRestore(&req), 0);
    EXPECT_EQ(ReadFile("/usr/drav/etc/services.d/a.sc"), "[a]\ntitle=\"a\"\n");
    EXPECT_FALSE(Exists("/usr/drav/etc/services.d/new.sc"));
    EXPECT_EQ(ReadFile("/etc/portforward/rule.conf"), "[1]\nport=80\n");
    // A restore uses up its copy, which also leaves the name free for the next backup.
    EXPECT_FALSE(Exists("/etc/portforward/rule.conf" + kCopy));

    // A change that went well drops its copies.
    ASSERT_EQ(DRAVServiceConfBackup(&req), 0);
    ASSERT_EQ(DRAVServiceConfBackupRemove(&req), 0);
    for (const char *live :
         {"/usr/drav/etc/services.d", "/etc/firewall", "/etc/portforward/rule.conf"})
        EXPECT_FALSE(Exists(live + kCopy)) << live;

    // Both directory bits name neither directory; no work flag is refused.
    req = Request(4);
    // The field is compared as a value and not bit by bit: 3 succeeds but copies no folder.
    req.dirBits = 3;
    ASSERT_EQ(DRAVServiceConfBackup(&req), 0);
    EXPECT_FALSE(Exists("/usr/drav/etc/services.d" + kCopy));
    // Request sets dirBits back to 1, so this refusal comes from the work flags, where 16 contains
    // none of 1, 2 and 4.
    req = Request(16);
    EXPECT_EQ(DRAVServiceConfBackup(&req), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

TEST(ServiceWrite, AFailedCopyLeavesNoCopies) {
    // A missing source, and a copy that stops half-way: no copy stays behind
    // that a restore could put over the live files.
    for (bool listingFails : {false, true}) {
        SCOPED_TRACE(listingFails ? "a listing fails" : "rule file missing");
        Appliance app;
        app.Info({});
        LiveConfiguration();
        // Filled in only one of the two rounds. It is declared after the fixture and so is
        // destroyed before it at the end of a round, and the next round lists folders normally.
        std::optional<testsupport::FailingListing> failing;
        if (listingFails)
            failing.emplace("/etc/firewall");
        else
            ASSERT_EQ(unlink("/etc/portforward/rule.conf"), 0);
        DRAV_SERVICE_CONF_SET_ARG req = Request(1 | 2 | 4);
        EXPECT_EQ(DRAVServiceConfBackup(&req), -1);
        // The two failures keep their own codes: 0x2A00 for the listing and 0x0600 for the missing
        // file. Removing the copies must not overwrite them.
        EXPECT_EQ(QLIBCErrGet(), listingFails ? 0x2A00 : 0x0600);
        // The services folder could be copied in both rounds, so copies that were already complete
        // have to go as well.
        for (const char *live :
             {"/usr/drav/etc/services.d", "/etc/firewall", "/etc/portforward/rule.conf"})
            EXPECT_FALSE(Exists(live + kCopy)) << live;
        EXPECT_EQ(ReadFile("/etc/firewall/x.conf"), "rule 1\n");
    }
}

TEST(ServiceWrite, ARestorePutsTheFoldersBackAsTheyWere) {
    // A nested folder, a link kept as a link, and modes that the process's
    // umask would take from a new file: the copy holds them all, and the
    // folder put back after a failed change is the one the change began with.
    Appliance().Info({});
    LiveConfiguration();
    WriteFile("/etc/firewall/zones/lan.conf", "zone lan\n");
    // Both modes have the group write bit. Under the mask 077 set below, a plainly created file
    // would end as 0600 and a folder as 0700, so equal modes mean they were set explicitly.
    ASSERT_EQ(chmod("/etc/firewall/zones/lan.conf", 0664), 0);
    ASSERT_EQ(chmod("/etc/firewall/zones", 0775), 0);
    testsupport::PlantLink("/tmp/elsewhere", "/etc/firewall/current");
    // Paths are kept relative to the folder, which lets the live folder and its copy be compared
    // although their names differ.
    const testsupport::Tree before = testsupport::RelativeTree("/etc/firewall");
    // The mask stays in force for both backup and restore. The calls under it use EXPECT and not
    // ASSERT, because leaving the test early would keep the mask for later tests.
    const mode_t mask = umask(077);
    DRAV_SERVICE_CONF_SET_ARG req = Request(1);
    EXPECT_EQ(DRAVServiceConfBackup(&req), 0);
    // Taken before the restore, which removes the copy.
    const testsupport::Tree copy = testsupport::RelativeTree("/etc/firewall" + kCopy);
    WriteFile("/etc/firewall/zones/lan.conf", "broken\n");
    WriteFile("/etc/firewall/new.conf", "new\n");
    EXPECT_EQ(DRAVServiceConfRestore(&req), 0);
    (void)umask(mask);
    EXPECT_EQ(testsupport::TreeDiff(before, copy), "");
    EXPECT_EQ(testsupport::TreeDiff(before, testsupport::RelativeTree("/etc/firewall")), "");
    EXPECT_FALSE(Exists("/etc/firewall" + kCopy));
}
