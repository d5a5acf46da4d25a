// Service description files read into records from fixture directories, port
// lists parsed and printed back, and port range sets checked against a
// bit-per-port oracle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/files.h"

using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

// Checks how service descriptions and port lists turn into linked records, and how port range sets
// behave as ranges are added, joined and intersected. The lists come back as chains of raw nodes,
// so small helpers copy them into value types that compare and print easily, and the tests free
// the chains through the service's own functions. New records go to the front of a list, which is
// why expected ports, sections and files appear in reverse order of reading. The range set tests
// run each step on a bit set as well and compare the two.
constexpr const char kSystemDir[] = "/usr/drav/etc/services.d";
constexpr const char kPackageDir[] = "/usr/local/etc/services.d";

// A port node without its link and direction. kind is 0 for one port and 1 for a range; protocol
// is a bit mask, tcp 1 and udp 2. A parsed single port has last 0, whereas in a range set its last
// equals its first.
struct Item {
    int kind;
    int protocol;
    int first;
    int last;
    bool operator==(const Item &) const = default;
};

// The ports of a list, in list order.
std::vector<Item> Ports(const DRAV_SERVICE_CONF_PORT *p) {
    std::vector<Item> items;
    for (; p != nullptr; p = p->pNext)
        items.push_back({p->kind, p->protocol, p->firstPort, p->lastPort});
    return items;
}

// A row with rc -1 needs only text, rc and err; the remaining members are not looked at, because
// the loop leaves a refused text early.
struct PortsCase {
    const char *text;
    int rc = 0;
    int err = 0;  // the code recorded on failure
    std::vector<Item> items = {};
    const char *ports = nullptr;
    const char *protocol = nullptr;
};

TEST(ServiceConf, PortTextsParseAndPrintBack) {
    // Ports are put at the front, so "80,443" lists 443 first. A reversed range keeps its order in
    // the node and is turned round in print. An empty protocol part ("80/") means both protocols,
    // but one of just commas and blanks ("80/ , ") names none and is refused.
    const PortsCase cases[] = {
        {.text = "80,443/tcp",
         .items = {{0, 1, 443, 0}, {0, 1, 80, 0}},
         .ports = "443,80",
         .protocol = "tcp"},
        {.text = "6000:6010",
         .items = {{1, 3, 6000, 6010}},
         .ports = "6000:6010",
         .protocol = "tcp,udp"},
        {.text = "6010:6000/udp",
         .items = {{1, 2, 6010, 6000}},
         .ports = "6000:6010",
         .protocol = "udp"},
        {.text = "80/TCP", .items = {{0, 1, 80, 0}}, .ports = "80", .protocol = "tcp"},
        {.text = "80/", .items = {{0, 3, 80, 0}}, .ports = "80", .protocol = "tcp,udp"},
        {.text = "/80", .items = {{0, 3, 80, 0}}, .ports = "80", .protocol = "tcp,udp"},
        {.text = "0/udp", .items = {{0, 2, 0, 0}}, .ports = "0", .protocol = "udp"},
        {.text = "69/udp", .items = {{0, 2, 69, 0}}, .ports = "69", .protocol = "udp"},
        {.text = "548", .items = {{0, 3, 548, 0}}, .ports = "548", .protocol = "tcp,udp"},
        {.text = " 5000 : 5010 ,, 22 / UDP , tcp ",
         .items = {{0, 3, 22, 0}, {1, 3, 5000, 5010}},
         .ports = "22,5000:5010",
         .protocol = "tcp,udp"},
        {.text = "65535/udp,udp", .items = {{0, 2, 65535, 0}}, .ports = "65535", .protocol = "udp"},
        {.text = "80/tcp,icmp", .rc = -1, .err = 0x0D00},
        {.text = "65536/tcp", .rc = -1, .err = 0x0D00},
        {.text = "8o/tcp", .rc = -1, .err = 0x0D00},
        {.text = "80:/tcp", .rc = -1, .err = 0x0D00},
        {.text = "80:90:100", .rc = -1, .err = 0x0D00},
        {.text = "-1", .rc = -1, .err = 0x0D00},
        {.text = "80/ , ", .rc = -1, .err = 0x0D00},
        {.text = "/", .rc = -1, .err = 0x0D00},
        {.text = ",,/tcp", .rc = -1, .err = 0x0D00},
        {.text = "", .rc = -1, .err = 0x0D00},
    };
    for (const PortsCase &c : cases) {
        SCOPED_TRACE(c.text);
        QLIBCErrSet(0);
        // Has to start as null: the parser refuses a list that already holds ports.
        DRAV_SERVICE_CONF_PORT *pPorts = nullptr;
        ASSERT_EQ(DRAVServiceConfPortsGet(c.text, 1, &pPorts), c.rc);
        if (c.rc < 0) {
            // A refused text hands out no partial list, so there is nothing to free on this path.
            EXPECT_EQ(pPorts, nullptr);
            EXPECT_EQ(QLIBCErrGet(), c.err);
            continue;
        }
        EXPECT_EQ(Ports(pPorts), c.items);
        for (const DRAV_SERVICE_CONF_PORT *p = pPorts; p != nullptr; p = p->pNext)
            EXPECT_EQ(p->direction, 1);
        char ports[64], protocol[16];
        ASSERT_EQ(DRAVServicePortsToStr(pPorts, ports, sizeof(ports), protocol, sizeof(protocol)),
                  0);
        EXPECT_STREQ(ports, c.ports);
        EXPECT_STREQ(protocol, c.protocol);
        DRAVServicePortInfoFree(pPorts);
    }
}

TEST(ServiceConf, PortListArgumentsAndPrintingFailures) {
    DRAV_SERVICE_CONF_PORT *pPorts = nullptr;
    // The direction can be 0 or 1; 2 is refused, as is a null text.
    EXPECT_EQ(DRAVServiceConfPortsGet("80", 2, &pPorts), -1);
    EXPECT_EQ(DRAVServiceConfPortsGet(nullptr, 0, &pPorts), -1);
    ASSERT_EQ(DRAVServiceConfPortsGet("80", 0, &pPorts), 0);
    // A list that is not empty stays as it is.
    DRAV_SERVICE_CONF_PORT *pKept = pPorts;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVServiceConfPortsGet("81", 0, &pPorts), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(pPorts, pKept);
    EXPECT_EQ(Ports(pPorts), (std::vector<Item>{{0, 3, 80, 0}}));

    char ports[8], protocol[8];
    // A node for udp alone in front of one for both protocols. The printed form has a single
    // protocol text for the whole list, so a list that mixes them can't be printed and is refused.
    DRAV_SERVICE_CONF_PORT udp{0, 0, 2, 81, 0, pPorts};
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVServicePortsToStr(&udp, ports, sizeof(ports), protocol, sizeof(protocol)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    // Bit 4 belongs to no protocol in the table, which has just tcp and udp, so there is no name
    // to print.
    DRAV_SERVICE_CONF_PORT none{0, 0, 4, 81, 0, nullptr};
    EXPECT_EQ(DRAVServicePortsToStr(&none, ports, sizeof(ports), protocol, sizeof(protocol)), -1);
    // "80" and "tcp,udp" need 3 and 8 bytes.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVServicePortsToStr(pPorts, ports, 2, protocol, sizeof(protocol)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBF00);
    QLIBCErrSet(0);
    // Seven bytes would hold the text "tcp,udp" but not its closing NUL. Both buffers are checked,
    // and one byte short in either gives 0xBF00.
    EXPECT_EQ(DRAVServicePortsToStr(pPorts, ports, 3, protocol, 7), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBF00);
    EXPECT_EQ(DRAVServicePortsToStr(pPorts, ports, 3, protocol, 8), 0);
    EXPECT_STREQ(protocol, "tcp,udp");
    // Frees the parsed node alone. The nodes udp and none live on the stack and must not be
    // reached by the free, so it starts at pPorts and not at udp, which links to it.
    DRAVServicePortInfoFree(pPorts);
}

TEST(ServiceConf, ProtocolTableAndPortNumbers) {
    // An empty or null text means both protocols (3), whereas separators without a name mean none
    // (0). An unknown name gives -1, and ";" does not separate names.
    struct {
        const char *text;
        int bits;
    } protocols[] = {{"tcp", 1}, {" UDP ", 2}, {"udp, Tcp", 3}, {"", 3},       {" , ,", 0},
                     {",", 0},   {"icmp", -1}, {"tcp;udp", -1}, {"tcpudp", -1}};
    for (const auto &c : protocols) {
        // Copied into an array so that the parser gets a writable buffer and not a string literal.
        char text[32];
        snprintf(text, sizeof(text), "%s", c.text);
        EXPECT_EQ(DRAVServiceProtocolParse(text), c.bits) << c.text;
    }
    EXPECT_EQ(DRAVServiceProtocolParse(nullptr), 3);

    // Digits alone count: leading zeros are fine, while a sign or a blank is not. The longest text
    // is beyond the range of an int, so it must be refused without wrapping round to a valid port.
    struct {
        const char *text;
        int valid;
    } ports[] = {{"0", 1},  {"65535", 1}, {"00080", 1}, {"65536", 0},        {"", 0},
                 {"8o", 0}, {"+80", 0},   {" 80", 0},   {"9999999999999", 0}};
    for (const auto &c : ports) EXPECT_EQ(DRAVServicePortNumIsValid(c.text), c.valid) << c.text;
    EXPECT_EQ(DRAVServicePortNumIsValid(nullptr), 0);

    ASSERT_EQ(DRAVServiceProtocolNumGet(), 2);
    int bit = 0;
    // Exactly the size of "tcp" with its NUL, so the call below shows that a full fit is accepted.
    char name[4];
    // The first argument is an index into the protocol table, not a bit: index 1 is udp, whose bit
    // is 2. With two entries, index 2 is already out of range.
    ASSERT_EQ(DRAVServiceProtocolBitGet(1, &bit), 0);
    EXPECT_EQ(bit, 2);
    ASSERT_EQ(DRAVServiceProtocolNameGet(0, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "tcp");
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVServiceProtocolBitGet(2, &bit), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVServiceProtocolBitGet(0, nullptr), -1);
    EXPECT_EQ(DRAVServiceProtocolNameGet(-1, name, sizeof(name)), -1);
    EXPECT_EQ(DRAVServiceProtocolNameGet(0, name, 0), -1);
    QLIBCErrSet(0);
    // "udp" needs 4 bytes. A buffer that is too small gives 0xBF00, which sets it apart from a bad
    // index with 0x0D00.
    EXPECT_EQ(DRAVServiceProtocolNameGet(1, name, 3), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xBF00);
}

// One section as read: name, keys and ports in print form.
struct SectionView {
    std::string name, titleKeySection = {}, titleKey = {}, title, descKeySection = {}, descKey = {},
                      desc;
    int portForward = 0;
    std::string src = {}, dst;
    bool operator==(const SectionView &) const = default;
};

// Turns a port list into "ports/protocol", such as "443,80/tcp". No list gives an empty text and a
// failed print gives "?", so either shows up as a plain difference in the comparison.
std::string Printed(const DRAV_SERVICE_CONF_PORT *p) {
    if (p == nullptr) return "";
    char ports[256], protocol[16];
    if (DRAVServicePortsToStr(p, ports, sizeof(ports), protocol, sizeof(protocol)) != 0) return "?";
    return std::string(ports) + "/" + protocol;
}

struct FileView {
    int version;
    std::string supportKey, runKey;
    std::vector<SectionView> sections;
    bool operator==(const FileView &) const = default;
};

// Copies a list of records into values, in list order. The copies own their texts, so they stay
// valid after the list is freed.
std::vector<FileView> View(const DRAV_SERVICE_CONF *p) {
    std::vector<FileView> files;
    for (; p != nullptr; p = p->pNext) {
        FileView f{p->version, p->szSupportKey, p->szRunKey, {}};
        for (const DRAV_SERVICE_CONF_SECTION *s = p->pSections; s != nullptr; s = s->pNext)
            f.sections.push_back({s->szName, s->szTitleKeySection, s->szTitleKey, s->szTitle,
                                  s->szDescriptionKeySection, s->szDescriptionKey, s->szDescription,
                                  s->portForward, Printed(s->pSrcPorts), Printed(s->pDstPorts)});
        files.push_back(std::move(f));
    }
    return files;
}

// Writes one complete section whose title and description derive from its name: "good" gets the
// title "T good" and the description "D good".
std::string Service(const std::string &name, const std::string &dst) {
    return "[" + name + "]\ntitle=\"T " + name + "\"\ndesc=\"D " + name + "\"\ndst.ports=\"" + dst +
           "\"\n";
}

// The view expected of a section made by Service. dst has to be given as it prints, which differs
// from the text in the file when that lists several ports.
SectionView Plain(const std::string &name, const std::string &dst) {
    return {.name = name, .title = "T " + name, .desc = "D " + name, .dst = dst};
}

// The letters in front of the names fix the reading order that the tests expect in reverse. Of the
// files, c, d and f have at least one good section; a and b yield no record. It uses ASSERT_EQ, so
// it has to return void.
void WriteFixtures() {
    MakeDirs(kSystemDir);
    WriteFile(std::string(kSystemDir) + "/a_only_global.sc", "[global]\nversion=\"2\"\n");
    // One fault per section: no title, no destination ports, a port above 65535, and an unknown
    // protocol in the source ports. With no good section left, the whole file is dropped.
    WriteFile(std::string(kSystemDir) + "/b_all_bad.sc",
              "[global]\nversion=\"2\"\n[notitle]\ndesc=\"d\"\ndst.ports=\"1\"\n"
              "[nodst]\ntitle=\"t\"\ndesc=\"d\"\n[badport]\ntitle=\"t\"\ndesc=\"d\"\n"
              "dst.ports=\"70000/tcp\"\n[badsrc]\ntitle=\"t\"\ndesc=\"d\"\ndst.ports=\"1\"\n"
              "src.ports=\"1/icmp\"\n");
    // The bad section lacks its ports, but the good one keeps the file in the list. [global] comes
    // last and has no version; with its other keys present, the version is read as 1.
    WriteFile(std::string(kSystemDir) + "/c_mixed.sc",
              Service("good", "21/tcp") + "[bad]\ntitle=\"t\"\ndesc=\"d\"\n" +
                  "[global]\nsupport_key=\"supportftp\"\nrun_key=\"runftpd\"\n");
    // Capitals, a hyphen, a dot and digits are fine in a section name. A blank inside it or an
    // empty name drops the section, so one of the three is left.
    WriteFile(std::string(kSystemDir) + "/d_names.sc",
              Service("Ftp-Data.2", "20/tcp") + Service("ftp data", "20") + Service("", "20"));
    // Opening a FIFO for reading blocks until someone writes to it, so an enumeration that did not
    // pass over this entry would hang.
    ASSERT_EQ(mkfifo((std::string(kSystemDir) + "/e_fifo").c_str(), 0644), 0);
    MakeDirs(std::string(kSystemDir) + "/e_subdir");
    // The key texts split at a colon, with blanks trimmed and a leading colon ignored: " firewall
    // : opt_one " gives firewall and opt_one. "nocolon" and "s:" give no key at all. " YES "
    // switches port_forward on, while "yesno" does not.
    WriteFile(std::string(kSystemDir) + "/f_keys.sc",
              "[global]\nversion=\"3\"\n"
              "[one]\ntitle=\"One\"\ntitle_key=\" firewall : opt_one \"\n"
              "desc=\"First\"\ndesc_key=\":firewall:desc_one\"\nport_forward=\" YES \"\n"
              "src.ports=\"1024:2048/udp\"\ndst.ports=\"69/udp\"\n"
              "[two]\ntitle=\"Two\"\ntitle_key=\"nocolon\"\ndesc=\"Second\"\n"
              "desc_key=\"s:\"\nport_forward=\"yesno\"\ndst.ports=\"80,443/tcp\"\n");
}

const SectionView kOne{.name = "one",
                       .titleKeySection = "firewall",
                       .titleKey = "opt_one",
                       .title = "One",
                       .descKeySection = "firewall",
                       .descKey = "desc_one",
                       .desc = "First",
                       .portForward = 1,
                       .src = "1024:2048/udp",
                       .dst = "69/udp"};
// Both key texts of this section are unusable, so the key members stay empty, and the section is
// still good: the keys are optional.
const SectionView kTwo{.name = "two", .title = "Two", .desc = "Second", .dst = "443,80/tcp"};

TEST(ServiceConf, EnumerationGivesTheGoodFilesInOrder) {
    WriteFixtures();
    MakeDirs(kPackageDir);
    WriteFile(std::string(kPackageDir) + "/p1.sc", "[global]\n" + Service("pkg1", "8080/tcp"));
    WriteFile(std::string(kPackageDir) + "/p2.sc", Service("pkg2", "9000:9010/udp"));
    // An empty file has no section and so gives no record; it must not end the enumeration or
    // count towards the total.
    WriteFile(std::string(kPackageDir) + "/p3.sc", "");

    DRAV_SERVICE_CONF *pList = nullptr;
    // The second argument is a mask, 1 for the system directory and 2 for the package directory.
    // With 3, the three good system files and two package files make 5.
    ASSERT_EQ(DRAVServiceConfEnum(&pList, 3), 5);
    // The system directory is read first and its records end up last. Within a file the sections
    // are reversed in the same way, hence kTwo before kOne.
    const std::vector<FileView> expected = {
        {0, "", "", {Plain("pkg2", "9000:9010/udp")}},
        {0, "", "", {Plain("pkg1", "8080/tcp")}},  // an empty [global] keeps 0
        {3, "", "", {kTwo, kOne}},
        {0, "", "", {Plain("Ftp-Data.2", "20/tcp")}},
        {1, "supportftp", "runftpd", {Plain("good", "21/tcp")}},
    };
    EXPECT_EQ(View(pList), expected);

    // Records already in the list stay behind the new ones.
    ASSERT_EQ(DRAVServiceConfEnum(&pList, 2), 2);
    std::vector<FileView> twice(expected.begin(), expected.begin() + 2);
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(View(pList), twice);
    DRAVServiceConfListFree(pList);
}

TEST(ServiceConf, EnumerationWithoutThePackageDirectory) {
    WriteFixtures();
    DRAV_SERVICE_CONF *pList = nullptr;
    // A missing package directory does not spoil the result of the other one: the three system
    // files are still returned.
    ASSERT_EQ(DRAVServiceConfEnum(&pList, 3), 3);
    EXPECT_EQ(View(pList).size(), 3u);
    DRAVServiceConfListFree(pList);

    pList = nullptr;
    QLIBCErrSet(0);
    // When the missing directory is the only one asked for, the result is 0 records and not -1,
    // though an error code is recorded. A caller can't tell this case from an empty directory by
    // the return value alone.
    EXPECT_EQ(DRAVServiceConfEnum(&pList, 2), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2A00);
    EXPECT_EQ(pList, nullptr);
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVServiceConfEnum(&pList, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVServiceConfEnum(nullptr, 1), -1);
}

TEST(ServiceConf, OneFileOrOneSection) {
    WriteFixtures();
    const std::string dir = kSystemDir;
    struct {
        const char *file;
        int rc;
    } files[] = {{"a_only_global.sc", -1}, {"b_all_bad.sc", -1}, {"c_mixed.sc", 0},
                 {"d_names.sc", 0},        {"missing.sc", -1},   {"f_keys.sc", 0}};
    DRAV_SERVICE_CONF *pList = nullptr;
    for (const auto &f : files)
        EXPECT_EQ(DRAVServiceConfGet((dir + "/" + f.file).c_str(), &pList), f.rc) << f.file;
    // The three failed calls in between left the list as it was. f_keys.sc was read last and so
    // stands first.
    ASSERT_EQ(View(pList).size(), 3u);
    EXPECT_EQ(View(pList)[0].sections, (std::vector<SectionView>{kTwo, kOne}));
    DRAVServiceConfListFree(pList);

    DRAV_SERVICE_CONF_SECTION *pSections = nullptr;
    const std::string keys = dir + "/f_keys.sc";
    // Both calls add to the same list, so "two" ends up in front of "one". The two failing calls
    // after them must leave these entries in place.
    ASSERT_EQ(DRAVServiceConfSectionGet(keys.c_str(), "one", &pSections), 0);
    ASSERT_EQ(DRAVServiceConfSectionGet(keys.c_str(), "two", &pSections), 0);
    EXPECT_EQ(DRAVServiceConfSectionGet(keys.c_str(), "three", &pSections), -1);
    EXPECT_EQ(DRAVServiceConfSectionGet((dir + "/b_all_bad.sc").c_str(), "badsrc", &pSections), -1);
    ASSERT_NE(pSections, nullptr);
    EXPECT_STREQ(pSections->szName, "two");
    ASSERT_NE(pSections->pNext, nullptr);
    EXPECT_EQ(pSections->pNext->pNext, nullptr);
    // The second entry is "one", the section with source ports. Source lists are marked with
    // direction 0 and destination lists with 1.
    EXPECT_EQ(pSections->pNext->pSrcPorts->direction, 0);
    EXPECT_EQ(pSections->pNext->pDstPorts->direction, 1);
    DRAVServiceSectionInfoFree(pSections);
}

TEST(ServiceConf, KeyPiecesOfBlanksAreEmpty) {
    MakeDirs(kSystemDir);
    const std::string file = std::string(kSystemDir) + "/g_blank_keys.sc";
    // A piece made of blanks is trimmed to an empty text while the other piece is kept: "fw :  "
    // still gives the section fw. That differs from "s:" in f_keys.sc, where nothing at all
    // follows the colon and both pieces stay empty.
    struct {
        const char *titleKey;
        const char *section, *key;
    } cases[] = {
        {"   :   ", "", ""},
        {"\t: opt", "", "opt"},
        {"fw :  ", "fw", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.titleKey);
        WriteFile(file, std::string("[s]\ntitle=\"T\"\ntitle_key=\"") + c.titleKey +
                            "\"\ndesc=\"D\"\ndst.ports=\"69/udp\"\n");
        DRAV_SERVICE_CONF_SECTION *pSections = nullptr;
        ASSERT_EQ(DRAVServiceConfSectionGet(file.c_str(), "s", &pSections), 0);
        EXPECT_STREQ(pSections->szTitleKeySection, c.section);
        EXPECT_STREQ(pSections->szTitleKey, c.key);
        // An odd key text must not cost the section its plain title.
        EXPECT_STREQ(pSections->szTitle, "T");
        DRAVServiceSectionInfoFree(pSections);
    }
}

// ---- port ranges ----

using Oracle = std::bitset<65536>;

std::vector<Item> Ranges(const DRAV_PORT_RANGE *pSet) {
    std::vector<Item> items;
    for (const DRAV_SERVICE_CONF_PORT *p = pSet->pRanges; p != nullptr; p = p->pNext)
        items.push_back({p->kind, p->protocol, p->firstPort, p->lastPort});
    return items;
}

// The set's invariants and its ports against the oracle.
void Check(const DRAV_PORT_RANGE *pSet, const Oracle &oracle) {
    // Walks the set once, checking the form of each range and marking its ports, then compares the
    // marks with the oracle. The assertions return from this helper alone, so a caller that should
    // stop has to ask HasFatalFailure.
    Oracle seen;
    int count = 0;
    // Starts at -2 so that the first range may begin at port 0, since the test below asks for at
    // least prevLast + 2.
    long prevLast = -2;
    for (const DRAV_SERVICE_CONF_PORT *p = pSet->pRanges; p != nullptr; p = p->pNext, ++count) {
        ASSERT_LE(p->firstPort, p->lastPort);
        // Neighbouring ranges have to be merged, so at least one free port must lie between two of
        // them: after 1 to 5 the next may start at 7, but not at 6.
        ASSERT_GE(p->firstPort, prevLast + 2) << "ranges overlap or touch";
        ASSERT_EQ(p->kind, p->firstPort != p->lastPort ? 1 : 0);
        ASSERT_EQ(p->direction, 0);
        ASSERT_EQ(p->protocol, 0);
        for (int port = p->firstPort; port <= p->lastPort; ++port) seen.set(port);
        prevLast = p->lastPort;
    }
    ASSERT_EQ(count, pSet->count);
    ASSERT_EQ(seen, oracle);
}

// Creates a set and frees it at the end of the scope, also when an ASSERT leaves the test early.
struct SetPtr {
    DRAV_PORT_RANGE *p = QLIBPortRangeCreate();
    ~SetPtr() { QLIBPortRangeFree(p); }
};

TEST(PortRange, RandomStepsMatchTheOracle) {
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 40; ++round) {
        // Small spans make merges frequent; the full span reaches the edges.
        const int span = round % 4 == 0 ? 65535 : 400;
        auto port = [&] { return static_cast<int>(rng() % (span + 1)); };
        SetPtr set, other;
        // bits follows set and otherBits follows other; a step that changes one of the sets has to
        // change its bit set in the same way.
        Oracle bits, otherBits;
        for (int step = 0; step < 60; ++step) {
            // A range covers at most 20 ports and is cut off at the span, so with the full span it
            // can end at 65535 but not beyond.
            int a = port(), b = std::min(span, a + static_cast<int>(rng() % 20));
            switch (rng() % 5) {
                case 0: {  // a single port; its last port is overwritten
                    // With kind 0 the 12345 must be ignored and replaced by the port itself. The
                    // direction 1 and protocol 3 must not reach the set, where Check demands 0 for
                    // both.
                    DRAV_SERVICE_CONF_PORT item{1, 0, 3, a, 12345, nullptr};
                    ASSERT_EQ(QLIBPortRangeAdd(set.p, &item), 0);
                    EXPECT_EQ(item.lastPort, a);
                    bits.set(a);
                    break;
                }
                case 1: {
                    DRAV_SERVICE_CONF_PORT item{0, 1, 0, a, b, nullptr};
                    ASSERT_EQ(QLIBPortRangeAdd(set.p, &item), 0);
                    for (int p = a; p <= b; ++p) bits.set(p);
                    break;
                }
                case 2: {
                    int c = port();
                    // Gives texts such as " 5:9 ,,40", with blanks and an empty piece to skip. The
                    // import adds to what other already holds, which is why otherBits is not
                    // cleared.
                    std::string text = " " + std::to_string(a) + ":" + std::to_string(b) + " ,," +
                                       std::to_string(c);
                    ASSERT_EQ(QLIBPortRangeImport(other.p, text.c_str()), 0);
                    for (int p = a; p <= b; ++p) otherBits.set(p);
                    otherBits.set(c);
                    Check(other.p, otherBits);
                    break;
                }
                case 3:
                    ASSERT_EQ(QLIBPortRangeJoin(set.p, other.p), 0);
                    bits |= otherBits;
                    Check(other.p, otherBits);  // the source is unchanged
                    break;
                case 4: {
                    SetPtr result;
                    // The result starts with a port of its own, since the overlap is added to the
                    // result and does not replace it; the seed therefore has to be in the expected
                    // bits too.
                    DRAV_SERVICE_CONF_PORT seed{0, 0, 0, port(), 0, nullptr};
                    ASSERT_EQ(QLIBPortRangeAdd(result.p, &seed), 0);
                    Oracle expected = bits & otherBits;
                    expected.set(seed.firstPort);
                    ASSERT_EQ(QLIBPortRangeOverlap(set.p, other.p, result.p), 0);
                    Check(result.p, expected);
                    // With the sets swapped the overlap is the same, so adding it a second time
                    // must change nothing.
                    ASSERT_EQ(QLIBPortRangeOverlap(other.p, set.p, result.p), 0);
                    Check(result.p, expected);
                    break;
                }
            }
            Check(set.p, bits);
            // Stops at the first mismatch; otherwise the remaining steps would repeat the same
            // failure from a state that is already wrong.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(PortRange, EdgeCases) {
    {
        SetPtr s;
        // Three single ports in a row must become one range, and its kind must change from 0 to 1
        // along with that.
        for (int port : {80, 81, 82}) {
            DRAV_SERVICE_CONF_PORT item{0, 0, 0, port, 0, nullptr};
            ASSERT_EQ(QLIBPortRangeAdd(s.p, &item), 0);
        }
        EXPECT_EQ(Ranges(s.p), (std::vector<Item>{{1, 0, 80, 82}}));
        EXPECT_EQ(s.p->count, 1);
    }
    // A new range can swallow several at once: 19 to 51 touches 10-20, 30-40 and 50-60 and leaves
    // 10-60. A gap of one port (1-5 and 7-8) keeps two ranges, and 5 to 5 given as a range is
    // stored as a single port.
    struct {
        std::vector<std::pair<int, int>> adds;
        std::vector<Item> ranges;
    } adds[] = {
        {{{100, 200}, {150, 150}}, {{1, 0, 100, 200}}},
        {{{5, 5}}, {{0, 0, 5, 5}}},
        {{{1, 5}, {6, 8}}, {{1, 0, 1, 8}}},
        {{{1, 5}, {7, 8}}, {{1, 0, 1, 5}, {1, 0, 7, 8}}},
        {{{10, 20}, {1, 30}}, {{1, 0, 1, 30}}},
        {{{10, 20}, {30, 40}, {50, 60}, {19, 51}}, {{1, 0, 10, 60}}},
        {{{0, 0}, {65535, 65535}, {1, 65534}}, {{1, 0, 0, 65535}}},
    };
    for (const auto &c : adds) {
        SetPtr s;
        for (auto [first, last] : c.adds) {
            DRAV_SERVICE_CONF_PORT item{0, 1, 0, first, last, nullptr};
            ASSERT_EQ(QLIBPortRangeAdd(s.p, &item), 0);
        }
        EXPECT_EQ(Ranges(s.p), c.ranges);
        EXPECT_EQ(s.p->count, static_cast<int>(c.ranges.size()));
    }

    SetPtr imported;
    ASSERT_EQ(QLIBPortRangeImport(imported.p, "21,55536:55663"), 0);
    EXPECT_EQ(Ranges(imported.p), (std::vector<Item>{{0, 0, 21, 21}, {1, 0, 55536, 55663}}));

    // 20-25 and 22-30 share 22 to 25, while 80 and 443 have no counterpart in the other set. An
    // empty set on either side gives an empty result.
    SetPtr a, b, empty, result, none;
    ASSERT_EQ(QLIBPortRangeImport(a.p, "20:25,80"), 0);
    ASSERT_EQ(QLIBPortRangeImport(b.p, "22:30,443"), 0);
    ASSERT_EQ(QLIBPortRangeOverlap(a.p, b.p, result.p), 0);
    EXPECT_EQ(Ranges(result.p), (std::vector<Item>{{1, 0, 22, 25}}));
    ASSERT_EQ(QLIBPortRangeOverlap(a.p, empty.p, none.p), 0);
    ASSERT_EQ(QLIBPortRangeOverlap(empty.p, a.p, none.p), 0);
    EXPECT_EQ(none.p->pRanges, nullptr);

    // The source is also the target here, so the join must not lose its place or loop while it
    // changes the list it is reading.
    ASSERT_EQ(QLIBPortRangeJoin(a.p, a.p), 0);
    EXPECT_EQ(Ranges(a.p), (std::vector<Item>{{1, 0, 20, 25}, {0, 0, 80, 80}}));

    DRAV_SERVICE_CONF_PORT item{};
    // Each call has one null argument and must be refused with -1; the overlap needs a result set
    // as well as its two sources.
    EXPECT_EQ(QLIBPortRangeAdd(nullptr, &item), -1);
    EXPECT_EQ(QLIBPortRangeAdd(a.p, nullptr), -1);
    EXPECT_EQ(QLIBPortRangeImport(a.p, nullptr), -1);
    EXPECT_EQ(QLIBPortRangeJoin(nullptr, a.p), -1);
    EXPECT_EQ(QLIBPortRangeOverlap(a.p, b.p, nullptr), -1);
}

}  // namespace
