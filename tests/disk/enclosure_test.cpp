// SAS enclosures: model recognition, the SMP phy list, one enclosure's record
// read from sysfs and SMP, and the chain of enclosures along valid links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav_disk.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/sas_fixture.h"

using testsupport::ReadFile;
using testsupport::SasTopology;
using testsupport::WriteFile;

namespace {

// The long chain test adds 0 to 9 to kUnit, so the addresses up to 0x500605b000000209 have to stay
// free of other expanders.
constexpr uint64_t kHead = 0x500605b000000100ULL;
constexpr uint64_t kUnit = 0x500605b000000200ULL;

// Owns a list until the end of its scope, so an ASSERT that leaves the test early still releases
// it. Do not copy it: two owners would free the same list.
struct ListOwner {
    ENCLOSURE_LIST *p = nullptr;
    ~ListOwner() {
        if (p != nullptr) DRAVEnclosureListFree(p);
    }
};

// Follows the next pointers from the head, so one comparison with the result checks length, order
// and members; a null list gives an empty vector.
std::vector<uint64_t> Addresses(const ENCLOSURE_LIST *list) {
    std::vector<uint64_t> out;
    for (; list != nullptr; list = list->next) out.push_back(list->info->ullSasAddr);
    return out;
}

}  // namespace

// A product counts as a model when it begins with the model's full text. EV9546sas-B begins with
// EV9546sas and gives 2, while EV9546 is too short and HN27846kv lacks the plus sign that belongs
// to model 1.
TEST(Enclosure, ModelsAreRecognisedByTheirTextPrefix) {
    SasTopology sas;
    struct {
        const char *product;
        int model;
    } const rows[] = {
        {"HN27846kv+", 1},  {"HN27846kv+ rev2", 1}, {"EV9546sas", 2},
        {"EV9546sas-B", 2}, {"EV9546", 0},          {"HN27846kv", 0},
    };
    for (const auto &row : rows) {
        sas.Expander("0:1", kHead, row.product);
        EXPECT_EQ(DRAVEnclosureModelIdGet("expander-0:1"), row.model) << row.product;
    }
    char text[64];
    // The text read here comes from the loop's last row, HN27846kv, so moving that row in the
    // table changes this result.
    ASSERT_EQ(DRAVEnclosureExpanderModelGet("expander-0:1", text, sizeof(text)), 0);
    EXPECT_STREQ(text, "Dravonix-HN27846kv") << "trailing blanks dropped";
    testsupport::LogCapture log;
    // A missing expander gives 0 just like an unknown product, so the log is what tells the two
    // apart.
    EXPECT_EQ(DRAVEnclosureModelIdGet("expander-9:9"), 0);
    EXPECT_TRUE(
        log.Has(".*Unable to retrieve file /sys/class/sas_expander/expander-9:9/vendor_id"));
    EXPECT_TRUE(
        log.Has(".*DRAVEnclosureExpanderModelGet\\(\\) failed. expandername:expander-9:9 "
                "\\[0x0900\\]"));

    // The phy maps: ports, disk slots (value - 5) and the head's two cache slots.
    struct {
        // Phy 16 of model 1 holds 6, which is disk slot 1, and phy 27 holds 15, slot 10, in step
        // with the disk count of 10 checked below. The last three rows go past phy 27, below phy 0
        // and to an unknown model.
        int model, phy, value;
    } const map[] = {{1, 0, 0},   {1, 8, 1},   {1, 15, 2}, {1, 16, 6}, {1, 19, 19},
                     {1, 23, 20}, {1, 27, 15}, {2, 0, 1},  {2, 12, 4}, {2, 27, 17},
                     {1, 28, -1}, {2, -1, -1}, {3, 0, -1}};
    for (const auto &row : map)
        EXPECT_EQ(EnclosureModelPhySlotGet(row.model, row.phy), row.value)
            << row.model << "/" << row.phy;
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(EnclosureModelMaxDiskGet(1), 10);
    EXPECT_EQ(EnclosureModelMaxDiskGet(2), 12);
    EXPECT_EQ(EnclosureModelMaxDiskGet(0), -1);

    ENCLOSURE_MODEL *model = nullptr;
    ASSERT_EQ(EnclosureModelGet(2, &model), 0);
    EXPECT_EQ(std::vector<int>(model->modelConst, model->modelConst + 4),
              (std::vector<int>{4, 1, 2, 0}));
    // Taking 5 from each of the twelve values gives slots 1 to 12, in step with the disk count of
    // 12 above.
    EXPECT_EQ(std::vector<int>(model->pSlotValues, model->pSlotValues + 12),
              (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(std::vector<int>(model->pPortDirections, model->pPortDirections + 4),
              (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(model->cacheCount, 0);
    EXPECT_EQ(EnclosureModelFree(model), 0);
    EXPECT_EQ(EnclosureModelGet(0, &model), -1);
}

TEST(Enclosure, SasAddressFiles) {
    testsupport::LogCapture log;
    uint64_t addr = 0;
    WriteFile("/tmp/addr", "0x500605b0000272bf\n");
    ASSERT_EQ(DRAVEnclosureSASAddressGet("/tmp/addr", &addr), 0);
    EXPECT_EQ(addr, 0x500605b0000272bfULL);
    WriteFile("/tmp/addr", "");
    EXPECT_EQ(DRAVEnclosureSASAddressGet("/tmp/addr", &addr), -1);
    EXPECT_TRUE(log.Has(".*/tmp/addr have no address. "));
    EXPECT_EQ(DRAVEnclosureSASAddressGet("/tmp/none", &addr), -1);
    EXPECT_TRUE(log.Has(".*Open /tmp/none failed. "));
}

TEST(Enclosure, SmpPhyList) {
    SasTopology sas;
    sas.Expander("0:1", kHead, testsupport::kHeadProduct);
    // Eight different bytes in the address make a wrong byte order visible.
    sas.Phy(kHead, 2, 2, 0x0102030405060708ULL, 9);
    sas.Phy(kHead, 16, 1, kUnit, 0);
    // Two descriptors the list leaves out: no phy, and a vacant phy.
    std::string response = ReadFile(SasTopology::SmpDir(kHead) + "/response");
    // The response has a 48-byte head and then 24 bytes per descriptor, so byte 1 of descriptor 3,
    // its own function result, is at 48 + 72 + 1 = 121.
    response[48 + 24 * 3 + 1] = 0x10;
    response[48 + 24 * 4 + 1] = 0x16;
    // The top bit of byte 6 takes phy 5 out of the list as well, which gives the 25 below: phys 0
    // to 27 less 3, 4 and 5.
    response[48 + 24 * 5 + 6] = static_cast<char>(0x80);
    WriteFile(SasTopology::SmpDir(kHead) + "/response", response);

    ENCLOSURE_PHY *phys = nullptr;
    ASSERT_EQ(DRAVSMPExpanderPhyEnum(kHead, &phys), 0);
    std::vector<int> ids;
    for (ENCLOSURE_PHY *p = phys; p != nullptr; p = p->next) {
        ids.push_back(p->phyId);
        if (p->phyId == 2) {
            EXPECT_EQ(p->attachedDeviceType, 2);
            EXPECT_EQ(p->attachedPhyId, 9);
            EXPECT_EQ(p->ullAttachedSasAddr, 0x0102030405060708ULL);
        }
        if (p->phyId == 16) {
            EXPECT_EQ(p->attachedDeviceType, 1);
        }
    }
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 3) + std::count(ids.begin(), ids.end(), 4) +
                  std::count(ids.begin(), ids.end(), 5),
              0);
    EXPECT_EQ(DRAVSMPPhyListFree(phys), 0);
    // Null is refused rather than taken as an empty list, so an empty result from the enumeration
    // gives -1 here.
    EXPECT_EQ(DRAVSMPPhyListFree(nullptr), -1);

    std::string req = ReadFile(SasTopology::SmpDir(kHead) + "/request");
    // The SMP DISCOVER LIST request. Byte 3 gives its length in 4-byte words between the 4-byte
    // head and the 4-byte CRC: 4 + 6 * 4 + 4 = 32 bytes. Byte 9 asks for up to 40 descriptors, and
    // byte 11 chooses the short 24-byte form that the offsets above rely on.
    std::string want(32, '\0');
    want[0] = 0x40, want[1] = 0x20, want[2] = static_cast<char>(0xFE), want[3] = 6, want[9] = 40,
    want[11] = 1;
    EXPECT_EQ(req, want);
    EXPECT_NE(ReadFile("/.machine-fixture/calls").find("mknod /dev/mpt2ctl c 10:221 0644"),
              std::string::npos);

    // A response that lists more descriptors than it holds is read as far as it goes.
    response = std::string(48 + 24, '\0');
    // Byte 9 claims 200 descriptors, but the 72 bytes hold one, since a second would start at byte
    // 72. The received length has to bound the loop, or it would read past the response.
    response[0] = 0x41, response[1] = 0x20, response[9] = static_cast<char>(200);
    response[48 + 2] = 0x10;
    WriteFile(SasTopology::SmpDir(kHead) + "/response", response);
    ASSERT_EQ(DRAVSMPExpanderPhyEnum(kHead, &phys), 0);
    ASSERT_NE(phys, nullptr);
    EXPECT_EQ(phys->next, nullptr);
    DRAVSMPPhyListFree(phys);
    // No descriptors: an empty list.
    response[9] = 0;
    WriteFile(SasTopology::SmpDir(kHead) + "/response", response);
    // A marker that must not be followed. With null here, a call that left the output untouched
    // would pass.
    phys = reinterpret_cast<ENCLOSURE_PHY *>(1);
    ASSERT_EQ(DRAVSMPExpanderPhyEnum(kHead, &phys), 0);
    EXPECT_EQ(phys, nullptr);
}

TEST(Enclosure, SmpFailures) {
    SasTopology sas;
    sas.Expander("0:1", kHead, testsupport::kHeadProduct);
    const std::string dir = SasTopology::SmpDir(kHead);
    std::string good = ReadFile(dir + "/response");
    // Each row spoils one thing, going from sending through length, frame type and function code
    // to the function result. The short row states its length because its zero byte would
    // otherwise end the literal early. Result 0x10 fails without a message, while 0x02 prints one.
    struct {
        const char *what;
        std::string response;
        const char *file = nullptr;
        const char *value = nullptr;
        const char *stderrText;
    } const rows[] = {
        {.what = "send fails",
         .response = good,
         .file = "send_result",
         .value = "3",
         .stderrText = "smp_send_req failed, res=3\n    try adding '-v' option for more debug\n"},
        {.what = "transport",
         .response = good,
         .file = "transport_error",
         .value = "5",
         .stderrText = "smp_send_req transport_error=5\n"},
        {.what = "short",
         .response = std::string("\x41\x20\x00", 3),
         .stderrText = "response too short, len=3\n"},
        {.what = "frame",
         .response = "\x42" + good.substr(1),
         .stderrText = "expected SMP frame response type, got=0x42\n"},
        {.what = "function",
         .response = good.substr(0, 1) + "\x10" + good.substr(2),
         .stderrText = "Expected function code=0x20, got=0x10\n"},
        {.what = "no phy",
         .response = good.substr(0, 2) + "\x10" + good.substr(3),
         .stderrText = ""},
        {.what = "result",
         .response = good.substr(0, 2) + "\x02" + good.substr(3),
         .stderrText = "Discover list result: SMP function failed\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(dir + "/response", row.response);
        // A send_result left by an earlier row would make the later rows fail at sending, with the
        // wrong message. The return value is ignored because the file is often absent.
        std::remove((dir + "/send_result").c_str());
        std::remove((dir + "/transport_error").c_str());
        if (row.file != nullptr) WriteFile(dir + "/" + row.file, row.value);
        ENCLOSURE_PHY *phys = nullptr;
        // GoogleTest allows one stderr capture at a time, so GetCapturedStderr has to close this
        // one before the next row.
        testing::internal::CaptureStderr();
        EXPECT_EQ(DRAVSMPExpanderPhyEnum(kHead, &phys), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.stderrText);
        EXPECT_EQ(phys, nullptr);
    }
    ENCLOSURE_PHY *phys = nullptr;
    EXPECT_EQ(DRAVSMPExpanderPhyEnum(kUnit, &phys), -1) << "no such target";
    EXPECT_EQ(DRAVSMPExpanderPhyEnum(0, &phys), -1);
    EXPECT_EQ(DRAVSMPExpanderPhyEnum(kHead, nullptr), -1);
}

TEST(Enclosure, HeadUnitRecord) {
    SasTopology sas;
    sas.Expander("0:1", kHead, testsupport::kHeadProduct, "sg3");
    // sas1 to sas10 on phys 16 to 27 except the cache phys 19 and 23.
    int n = 1;
    // The comma keeps n++ under the if, so the skipped phys use up no number: phy 18 gets disk 3,
    // phy 20 gets disk 4 and phy 27 gets disk 10.
    for (int phy = 16; phy <= 27; phy++)
        if (phy != 19 && phy != 23) sas.Disk("0:1", kHead, phy, n, 0x5000c50000000000ULL + n), n++;
    // Phy 23 is the second cache slot, so disk 12 comes second in pCaches. Number 11 stays unused
    // for the failing search below.
    sas.Disk("0:1", kHead, 23, 12, 0x5000c50000000012ULL);
    // An end device on phy 19 that no disk path leads to leaves its slot empty.
    sas.Phy(kHead, 19, 1, 0x5000c500000000ffULL, 0);
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg3=\"7\"\n");

    ENCLOSURE_INFO *info = nullptr;
    ASSERT_EQ(DRAVEnclosureInfoInit(&info, 1), 0);
    ASSERT_EQ(DRAVEnclosureInfoGet("expander-0:1", info), 0);
    EXPECT_EQ(std::vector<int>(info->pDisks, info->pDisks + info->diskCount),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(std::vector<int>(info->pCaches, info->pCaches + info->cacheCount),
              (std::vector<int>{0, 12}));
    EXPECT_EQ(info->ullSasAddr, kHead);
    EXPECT_STREQ(info->szModel, "Dravonix-HN27846kv+");
    EXPECT_STREQ(info->handler.szExpander, "expander-0:1");
    EXPECT_STREQ(info->handler.szSesNode, "sg3");
    EXPECT_EQ(DRAVEnclosureIsInternal(info), 1);
    EXPECT_EQ(DRAVEnclosurePortCountGet(info), 2);
    // Valid does not mean connected: a port with nothing cabled is valid with remote address 0,
    // and loses the mark when it is ruled out.
    EXPECT_EQ(info->ports[0].valid, 1);
    EXPECT_EQ(info->ports[0].ullRemoteSasAddr, 0u);
    // The SES node is made from the kernel's device number.
    EXPECT_NE(ReadFile("/.machine-fixture/calls").find("mknod /dev/sg3 c 21:3 0644"),
              std::string::npos);
    char node[64];
    ASSERT_EQ(DRAVEnclosureHandlerSelect(info, node, sizeof(node)), 0);
    EXPECT_STREQ(node, "/dev/sg3");
    int id = 0;
    ASSERT_EQ(DRAVEnclosureIdGet(info, &id), 0);
    EXPECT_EQ(id, 7);
    // The mapping must be read again on the next call, or the earlier id 7 would come back
    // although sg3 has no line any more.
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg4=\"8\"\n");
    EXPECT_EQ(DRAVEnclosureIdGet(info, &id), -1) << "no id assigned";

    // This node is on the stack and borrows info, so the record is freed on its own and the node
    // must not go to DRAVEnclosureListFree.
    ENCLOSURE_LIST list = {info, nullptr, 0};
    ENCLOSURE_INFO *found = nullptr;
    // Disk 12 sits in a cache slot, so the search has to cover pCaches as well as pDisks.
    ASSERT_EQ(EnclosureListDiskFind(&list, &found, 12), 0);
    EXPECT_EQ(found, info);
    EXPECT_EQ(EnclosureListDiskFind(&list, &found, 11), -1);
    // pCaches holds 0 for its empty slot, so a search for 0 would match it if 0 were not refused.
    EXPECT_EQ(EnclosureListDiskFind(&list, &found, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    testsupport::LogCapture log;
    // Ports are counted from 0 here: with two ports, 2 is out of range and 1 is the second port.
    EXPECT_EQ(WidePortInvalidSet(info, 2), -1);
    EXPECT_TRUE(log.Has(".*Error Parameter for WidePortInvalidSet\\(\\)."));
    EXPECT_EQ(WidePortInvalidSet(info, 1), 0);
    EXPECT_EQ(info->ports[1].valid, 0);
    EXPECT_EQ(DRAVEnclosureInfoFree(info), 0);
    EXPECT_EQ(DRAVEnclosureIsInternal(nullptr), -1);
}

TEST(Enclosure, ChainAlongValidLinks) {
    constexpr uint64_t kUnitB = 0x500605b000000300ULL;
    struct Row {
        const char *what;
        void (*cable)(SasTopology &);
        std::vector<uint64_t> chain;
        int complete = 0;
        std::vector<int> headValid;  // the head's two ports after the walk
    };
    const Row rows[] = {
        {.what = "U1 on the head's port 1",
         .cable = [](SasTopology &s) { s.Cable(kHead, true, 1, kUnit, false, 1); },
         .chain = {kHead, kUnit},
         .complete = 1,
         .headValid = {1, 1}},
        // The head's D2 reaches the unit's port 1, not its port 2: the walk stops at the head.
        {.what = "U1 on the head's port 2",
         .cable = [](SasTopology &s) { s.Cable(kHead, true, 2, kUnit, false, 1); },
         .chain = {kHead},
         .headValid = {1, 0}},
        {.what = "down ports to two expanders",
         .cable =
             [](SasTopology &s) {
                 // Taken alone, both cables join equal port numbers, 1 to 1 and 2 to 2. It is the
                 // two different far ends that rule out both ports.
                 s.Cable(kHead, true, 1, kUnit, false, 1);
                 s.Cable(kHead, true, 2, kUnitB, false, 2);
             },
         .chain = {kHead},
         .headValid = {0, 0}},
        {.what = "nothing cabled",
         .cable = [](SasTopology &) {},
         .chain = {kHead},
         .complete = 1,
         .headValid = {1, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SasTopology sas;
        sas.Expander("0:1", kHead, testsupport::kHeadProduct);
        sas.Expander("0:2", kUnit, testsupport::kUnitProduct);
        // The three expanders exist in every row, so a chain of one shows that the walk follows
        // cables and not the list of expanders.
        sas.Expander("0:3", kUnitB, testsupport::kUnitProduct);
        row.cable(sas);
        ListOwner list;
        int complete = -1;
        ASSERT_EQ(DRAVEnclosureEnumByValidLink(&list.p, &complete), 0);
        EXPECT_EQ(Addresses(list.p), row.chain);
        // A chain that ends for want of a further cable is complete, even with the head alone; one
        // that ends at a ruled-out port is not.
        EXPECT_EQ(complete, row.complete);
        EXPECT_EQ(list.p->info->ports[0].valid, row.headValid[0]);
        EXPECT_EQ(list.p->info->ports[1].valid, row.headValid[1]);
    }
}

TEST(Enclosure, LongChainEndsAfterEightHops) {
    SasTopology sas;
    sas.Expander("0:1", kHead, testsupport::kHeadProduct);
    std::vector<uint64_t> want = {kHead};
    uint64_t prev = kHead;
    for (int i = 0; i < 10; i++) {
        uint64_t addr = kUnit + static_cast<uint64_t>(i);
        sas.Expander("1:" + std::to_string(i), addr, testsupport::kUnitProduct);
        // The first round leaves the head by its port 1 and the later ones leave a unit by port 3;
        // the next unit is entered by its port 1.
        sas.Cable(prev, prev == kHead, prev == kHead ? 1 : 3, addr, false, 1);
        // Rounds 0 to 7 are the eight hops, so the list has nine entries and the units of rounds 8
        // and 9 stay out.
        if (i < 8) want.push_back(addr);
        prev = addr;
    }
    ListOwner list;
    int complete = -1;
    ASSERT_EQ(DRAVEnclosureEnumByValidLink(&list.p, &complete), 0);
    EXPECT_EQ(Addresses(list.p), want);
    // Stopping at the hop limit still counts as complete, so this value does not prove that
    // nothing lies behind the last unit.
    EXPECT_EQ(complete, 1);
    const ENCLOSURE_INFO *unit = list.p->next->info;
    EXPECT_EQ(unit->kind, 2);
    EXPECT_EQ(unit->ports[0].remotePort, 1) << "the head's port 1 at the other end";
    EXPECT_EQ(unit->ports[2].remotePort, 1) << "the next unit's port 1";
}

TEST(Enclosure, UnreadableExpanderMarksTheListNotReady) {
    SasTopology sas;
    testsupport::LogCapture log;
    ListOwner list;
    EXPECT_EQ(DRAVEnclosureListEnum(&list.p), -1);
    EXPECT_TRUE(
        log.Has(".*failed to get enclosure head, please check enclosure firmware/hardware"));

    sas.Expander("0:1", kHead, testsupport::kHeadProduct);
    sas.Expander("0:2", kUnit, testsupport::kUnitProduct);
    sas.Expander("0:9", 0x123, "other");  // not an enclosure: ignored
    // The unit keeps its sysfs entry but loses its SMP side, so it is recognised while its record
    // cannot be finished.
    sas.SmpTarget(kUnit, false);
    ASSERT_EQ(DRAVEnclosureListEnum(&list.p), 0);
    EXPECT_EQ(Addresses(list.p), (std::vector<uint64_t>{kHead}));
    // The call reports success, so this mark is how a caller learns that a unit is missing from
    // the list.
    EXPECT_EQ(list.p->notReady, 1);
    EXPECT_TRUE(
        log.Has(".*DRAVEnclosureInfoGet\\(\\) failed, encName:expander-0:2, please wait "
                "it become ready\\[0x[0-9A-F]{4}\\]"));
}
