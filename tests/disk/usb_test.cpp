// USB and eSATA devices: the device tables, a USB device's descriptor data
// from the kernel's device list (a tmpfs over "/proc/bus") and the USB id
// map, card readers under a sysfs fixture, and the volume views of external
// disks over the machine fixture's mount table.
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "drav_disk.h"
#include "drav_storage.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/usb_fixture.h"

using testsupport::MakeDirs;
using testsupport::TableLines;
using testsupport::WriteFile;

namespace {

// sdq, usb1 and sde attached; sdz's node is gone.
void DeviceTables() {
    // Only these three names get a node. sdz is in the table without one and is expected in no
    // list, while lp0 and ip0 get no node here and are still expected under their own kinds.
    for (const char *dev : {"sdq", "usb1", "sde"}) WriteFile(std::string("/dev/") + dev, "");
    // The space before the '=' of "usb1 =" must not become part of the name. The names "a/b" (a
    // slash), "x" (one character), "hub1" and the empty line are there to be passed over: no
    // expected list holds them.
    TableLines("usbtab", {"sdq=/devices/usb2/2/5", "lp0=/devices/usb1/1/1", "ip0=/devices/usb2/2/7",
                          "usb1 =/devices/usb2/2/6", "sdz=/devices/usb2/2/8", "a/b=/devices/x/1/2",
                          "x=/devices/x/1/3", "", "hub1=/devices/usb1/1/4"});
    // sde is the eSATA device that mask 16 finds; "y" is too short to be a device name.
    TableLines("satatab", {"sde=/devices/ata1", "y=1"});
}

// Copies the first count pointers' strings out of a filled buffer. The pointers lead into buf
// itself, so buf must hold at least count of them and must not have been moved or resized since
// the call that filled it.
std::vector<std::string> Names(const std::vector<char> &buf, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char *p = nullptr;
        // The pointer is copied bytewise, because a char buffer is not to be read as an array of
        // char pointers through a cast.
        memcpy(&p, buf.data() + i * sizeof(char *), sizeof(p));
        names.push_back(p);
    }
    return names;
}

// Rounds up to whole MiB: 0 gives 0, 1 and 1048576 give 1, 1048577 gives 2. Bytes within 1 MiB of
// the type's maximum would wrap around.
uint64_t MiBUp(uint64_t bytes) {
    return (bytes + (1u << 20) - 1) >> 20;
}

}  // namespace

// Each mask goes through three calls: one with no buffer that asks for the size, one with exactly
// that size, and one with a byte less. The names follow the table's order, not the order of the
// mask bits: 2 | 4 gives sdq, lp0, usb1.
TEST(USBDevices, ListedByKind) {
    DeviceTables();
    const size_t ptr = sizeof(char *);
    struct Case {
        int mask;
        std::vector<std::string> names;
    } cases[] = {
        {2, {"sdq", "usb1"}},
        {4, {"lp0"}},
        {8, {"ip0"}},
        {16, {"sde"}},
        {2 | 4, {"sdq", "lp0", "usb1"}},
        {4 | 8, {"lp0", "ip0"}},
        // The USB names first, then the eSATA ones.
        {2 | 16, {"sdq", "usb1", "sde"}},
        {1 | 2 | 4 | 8 | 16, {"sdq", "lp0", "ip0", "usb1", "sde"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        // Starts at a value no size can have, so a call that leaves it unwritten fails the
        // comparison below.
        int needed = -1;
        const int count = static_cast<int>(c.names.size());
        // An assertion that ends the test, since the steps below read count pointers out of the
        // buffer and would run past it if the counts differed.
        ASSERT_EQ(count, DRAVUSBDevEnum(c.mask, nullptr, 0, &needed));
        size_t want = 0;
        // Each name costs its characters, a terminating zero and one pointer. With 8-byte
        // pointers, mask 2 needs (3 + 1 + 8) + (4 + 1 + 8) = 25 bytes.
        for (const std::string &n : c.names) want += n.size() + 1 + ptr;
        EXPECT_EQ(static_cast<int>(want), needed);

        // A buffer of the size asked holds every pointer and string, the
        // strings packed down from its end in the order of the pointers.
        std::vector<char> buf(want, '#');
        ASSERT_EQ(count, DRAVUSBDevEnum(c.mask, buf.data(), needed, &needed));
        EXPECT_EQ(c.names, Names(buf, count));
        // Walks down from the end of the buffer. For mask 2 with 8-byte pointers, end goes from 25
        // to 21 for "sdq" and to 16 for "usb1".
        size_t end = want;
        for (int i = 0; i < count; ++i) {
            const char *p = nullptr;
            memcpy(&p, buf.data() + i * ptr, ptr);
            end -= c.names[i].size() + 1;
            EXPECT_EQ(buf.data() + end, p);
        }
        // The last string must start right where the pointers stop, at 2 * 8 = 16 in that example,
        // so there is neither a gap nor an overlap.
        EXPECT_EQ(count * ptr, end);

        // One byte short.
        std::vector<char> small(want - 1);
        // The error code is cleared before the call, so that the value read afterwards can't be
        // left over from an earlier one. The other tests do the same.
        QLIBCErrSet(0);
        // needed still has to hold the full size from the call before; it is read for the third
        // argument before the function can write to it.
        EXPECT_EQ(-1, DRAVUSBDevEnum(c.mask, small.data(), needed - 1, &needed));
        EXPECT_EQ(0x0100, QLIBCErrGet());
    }
    // The Part's figures on this build: sdq alone needs 3 + 1 + a pointer.
    int needed = 0;
    // Mask 16 selects sde, whose name also has three characters, so the size is 3 + 1 + 8 = 12
    // with 8-byte pointers.
    EXPECT_EQ(1, DRAVUSBDevEnum(16, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<int>(4 + ptr), needed);
}

// Separates three outcomes: a wrong argument gives -1 with 0x0D00, a missing table simply counts
// as no devices, and a table that exists but can't be read sets 0x0A00.
TEST(USBDevices, BadCallsAndTables) {
    DeviceTables();
    int needed = 0;
    char buf[64];
    // The first tuple is written with its type, and the braced rows after it take that type. The
    // rows are mask 1 with no kind beside it, an empty mask, a null buffer with a size other than
    // 0, and a null size pointer. A null buffer with size 0 is valid: it is the size query.
    for (auto [mask, pBuf, cb, pNeeded] : {std::tuple{1, (char *)nullptr, 0, &needed},
                                           {0, nullptr, 0, &needed},
                                           {2, nullptr, 64, &needed},
                                           {2, buf, 64, (int *)nullptr}}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVUSBDevEnum(mask, pBuf, cb, pNeeded)) << mask;
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_EQ(1, DRAVSATADevIsExist());

    // No tables: no devices.
    unlink("/tmp/usbtab");
    unlink("/tmp/satatab");
    // needed must come back as 0 too, so a caller that allocates by it gets a consistent answer.
    EXPECT_EQ(0, DRAVUSBDevEnum(2 | 16, nullptr, 0, &needed));
    EXPECT_EQ(0, needed);
    EXPECT_EQ(0, DRAVSATADevIsExist());
    // A table naming no device of two characters or more.
    TableLines("satatab", {"y=1", "a/b=1", "", "  "});
    EXPECT_EQ(0, DRAVSATADevIsExist());

    // A table that cannot be read to its end.
    unlink("/tmp/satatab");
    // A directory stands where the table should be: it can be opened for reading, but reading from
    // it fails. satatab was written again above, so the file has to go before a directory can take
    // its name.
    MakeDirs("/tmp/usbtab");
    MakeDirs("/tmp/satatab");
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevEnum(2, nullptr, 0, &needed));
    EXPECT_EQ(0x0A00, QLIBCErrGet());
    QLIBCErrSet(0);
    // This function answers 0 both for no device and for a failed read; only the error code tells
    // the two apart.
    EXPECT_EQ(0, DRAVSATADevIsExist());
    EXPECT_EQ(0x0A00, QLIBCErrGet());
}

// The last two parts of the device path are the bus and the device number: "/devices/usb2/2/5"
// gives bus 2 and device 5. "noslash", "/7" and an empty path lack one or both and fail, as does
// sdu, which has no line.
TEST(USBDevices, BusAndDeviceNumbers) {
    TableLines("usbtab", {"sdq=/devices/usb2/2/5", "sdr=noslash", "sds=/7", "sdt="});
    struct Case {
        const char *name;
        int rc, bus, dev;
    } cases[] = {
        {"sdq", 0, 2, 5},  {"sdr", -1, 0, 0}, {"sds", -1, 0, 0},
        {"sdt", -1, 0, 0}, {"sdu", -1, 0, 0},
    };
    for (const Case &c : cases) {
        // Both start at 0 and the failing rows expect 0, so a failed call must not leave half a
        // result behind, such as the 7 of "/7".
        int bus = 0, dev = 0;
        EXPECT_EQ(c.rc, DRAVUSBIGetNumByName(c.name, &bus, &dev)) << c.name;
        EXPECT_EQ(c.bus, bus) << c.name;
        EXPECT_EQ(c.dev, dev) << c.name;
    }
    testsupport::LogCapture log;
    int bus = 0;
    EXPECT_EQ(-1, DRAVUSBIGetNumByName("sdq", &bus, nullptr));
    // The pattern takes any number in the parentheses, so the test doesn't depend on the one
    // logged.
    EXPECT_TRUE(log.Has("DRAVUSBIGetNumByName\\([0-9]+\\): parameter error")) << log.Texts().size();
}

namespace {

// A root hub, a storage device with a second interface, and a card reader
// without an interface line or a serial number, last in the list.
constexpr const char kDevices[] =
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 6\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 4.04\n"
    "S:  Manufacturer=Linux 4.4.59 ehci_hcd\n"
    "S:  Product=EHCI Host Controller\n"
    "S:  SerialNumber=0000:00:1d.0\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms\n"
    "\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=03 Cnt=01 Dev#=  5 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=0bc2 ProdID=231a Rev= 1.00\n"
    "S:  Manufacturer=Seagate\n"
    "S:  Product=Expansion\n"
    "S:  SerialNumber=NA8F1234\n"
    "C:* #Ifs= 2 Cfg#= 1 Atr=80 MxPwr=500mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
    "I:  If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid\n"
    "C:\n"
    "\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=04 Cnt=02 Dev#=  7 Spd=1.5  MxCh= 0\n"
    "P:  Vendor=ABCD ProdID=0001 Rev= 1.00\n"
    "S:  Product=Reader\n"
    "C:* #Ifs= 0 Cfg#= 1 Atr=80 MxPwr=100mA\n";

// Mixed-case ids; the root hub's vendor is in the map but never asked.
constexpr const char kMap[] =
    "# USB ids\n"
    "1d6b  Linux Foundation\n"
    "\t0002  2.0 root hub\n"
    "0BC2  Seagate RSS LLC  \n"
    "\t2300  Expansion Portable\n"
    "\t231A  Expansion Desk\n"
    "abcd  Acme\n"
    "\t0002  Other\n"
    "beef  Cut Short\n"
    "\t0001  First\n";

// Sets up the three sources a descriptor query joins: usbtab gives bus and device number, the
// kernel's list gives the descriptor under these numbers, and the map gives names for its ids. sdr
// points to bus 2, device 9, which kDevices doesn't have.
void UsbWorld() {
    // Files can't be created in procfs, so the tmpfs has to be mounted before the directory and
    // the list are made beneath it.
    testsupport::CoverWithTmpfs("/proc/bus");
    MakeDirs("/proc/bus/usb");
    WriteFile("/proc/bus/usb/devices", kDevices);
    MakeDirs("/usr/drav/etc.defaults");
    WriteFile("/usr/drav/etc.defaults/usb.map", kMap);
    for (const char *dev : {"sdq", "lp0", "ip0", "sdr"}) WriteFile(std::string("/dev/") + dev, "");
    TableLines("usbtab", {"sdq=/devices/usb2/2/5", "lp0=/devices/usb1/1/1", "ip0=/devices/usb2/2/7",
                          "sdr=/devices/usb2/2/9"});
}

}  // namespace

// The rows pick out the first, the middle and the last block of the list, so both the change from
// one block to the next and the end of the file are covered.
TEST(USBDevices, DescriptorDataAndNames) {
    UsbWorld();
    struct Case {
        const char *name;
        // kind uses the same values as the masks of DRAVUSBDevEnum: 2 for sdq, 4 for lp0, 8 for
        // ip0. Members with a default may be left out of a row and then stand for 0.
        int kind, bus, level = 0, devNum, speed, classId = 0, subClassId = 0, port = 0, vendorId,
                       productId, nIf = 0;
        const char *driver, *manufacturer, *product, *serial, *id;
    } cases[] = {
        {.name = "sdq",
         .kind = 2,
         .bus = 2,
         .level = 1,
         .devNum = 5,
         .speed = 480,
         .classId = 8,
         .subClassId = 6,
         .port = 3,
         .vendorId = 0x0bc2,
         .productId = 0x231a,
         .nIf = 2,
         .driver = "usb-storage",
         .manufacturer = "Seagate RSS LLC",
         .product = "Expansion Desk",
         .serial = "NA8F1234",
         .id = "0bc2:231a:NA8F1234"},
        // The root hub keeps the names of its own descriptor.
        {.name = "lp0",
         .kind = 4,
         .bus = 1,
         .devNum = 1,
         .speed = 480,
         .classId = 9,
         .vendorId = 0x1d6b,
         .productId = 0x0002,
         .nIf = 1,
         .driver = "hub",
         .manufacturer = "Linux 4.4.59 ehci_hcd",
         .product = "EHCI Host Controller",
         .serial = "0000:00:1d.0",
         .id = "1d6b:0002:0000:00:1d.0"},
        // Found at the end without an interface line; its product is not in
        // the map under its vendor, and nothing of the device before is its.
        {.name = "ip0",
         .kind = 8,
         .bus = 2,
         .level = 1,
         .devNum = 7,
         .speed = 1,
         .port = 4,
         .vendorId = 0xabcd,
         .productId = 0x0001,
         .driver = "",
         .manufacturer = "Acme",
         .product = "Reader",
         .serial = "",
         .id = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        USB_DEV_INFO info;
        // Fills the structure with a non-zero pattern, so that a field the call never sets can't
        // pass for an expected 0 or empty string.
        memset(&info, 0x5A, sizeof(info));
        ASSERT_EQ(0, DRAVUSBDevGetInfo(c.name, &info));
        EXPECT_EQ(c.kind, info.kind);
        EXPECT_EQ(c.bus, info.bus);
        EXPECT_EQ(c.level, info.level);
        EXPECT_EQ(c.devNum, info.devNum);
        // The speed is a whole number: "Spd=1.5" of ip0 becomes 1.
        EXPECT_EQ(c.speed, info.speed);
        // Class and subclass come from the first interface. The device line of sdq says class 00,
        // its first interface 08 and 06, and its second interface 03, which must not replace them.
        EXPECT_EQ(c.classId, info.classId);
        EXPECT_EQ(c.subClassId, info.subClassId);
        EXPECT_EQ(c.port, info.port);
        EXPECT_EQ(c.vendorId, info.vendorId);
        EXPECT_EQ(c.productId, info.productId);
        // Taken from "#Ifs= 2" of the configuration line; the bare "C:" line at the end of sdq's
        // block must not reset it.
        EXPECT_EQ(c.nIf, info.nInterfaces);
        EXPECT_STREQ(c.driver, info.driver);
        // Names from the map win over those of the descriptor: "Seagate" becomes "Seagate RSS
        // LLC". If the map lacks one, the descriptor's stays, as "Reader" does for ip0.
        EXPECT_STREQ(c.manufacturer, info.manufacturer);
        EXPECT_STREQ(c.product, info.product);
        EXPECT_STREQ(c.serial, info.serial);
        // Vendor and product as four lower-case hex digits, then the serial number, joined by
        // colons. The serial may contain colons itself, as lp0's does, so the id can't be split at
        // every colon. Without a serial it stays empty.
        EXPECT_STREQ(c.id, info.id);
    }
    USB_DEV_INFO info;
    // In the table, not in the kernel's list: nothing recorded.
    QLIBCErrSet(0);
    // The result is -1 but the error code stays 0, which sets this case apart from sdu below: that
    // name is in no table and gives 0x0D00.
    EXPECT_EQ(-1, DRAVUSBDevGetInfo("sdr", &info));
    EXPECT_EQ(0, QLIBCErrGet());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevGetInfo("sdu", &info));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevGetInfo(nullptr, &info));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevGetInfo("sdq", nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    // The same call for sdq succeeded above, so the missing list alone accounts for 0x0900.
    unlink("/proc/bus/usb/devices");
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevGetInfo("sdq", &info));
    EXPECT_EQ(0x0900, QLIBCErrGet());
}

// The map lists a vendor at the start of a line and its products below it, each after a tab. A
// lookup finds the vendor first, writes its name and then scans only its products.
TEST(USBDevices, IdMapLookups) {
    UsbWorld();
    struct Case {
        long vendor, product;
        // 0 doesn't mean that both names were found. abcd:0001 returns 0 with the product
        // untouched, because the line of vendor beef ends the scan; beef:0002 reaches the end of
        // the file instead and returns -1.
        int rc = 0;
        const char *manufacturer, *name;
    } cases[] = {
        {.vendor = 0x0bc2,
         .product = 0x231a,
         .manufacturer = "Seagate RSS LLC",
         .name = "Expansion Desk"},
        {.vendor = 0x0BC2,
         .product = 0x2300,
         .manufacturer = "Seagate RSS LLC",
         .name = "Expansion Portable"},
        // A product missing under its vendor: the vendor's lines end the scan.
        {.vendor = 0xabcd, .product = 0x0001, .manufacturer = "Acme", .name = "(before)"},
        // The map cut short: its end comes in the product scan.
        {.vendor = 0xbeef,
         .product = 0x0002,
         .rc = -1,
         .manufacturer = "Cut Short",
         .name = "(before)"},
        {.vendor = 0x1234,
         .product = 0x0001,
         .rc = -1,
         .manufacturer = "(before)",
         .name = "(before)"},
        {.vendor = 0x1d6b, .product = 0x0002, .manufacturer = "(before)", .name = "(before)"},
        {.vendor = 0x10bc2,
         .product = 0x231a,
         .rc = -1,
         .manufacturer = "(before)",
         .name = "(before)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.vendor) + ":" + std::to_string(c.product));
        // The preset text shows which buffers a lookup leaves alone. For 1d6b both stay as they
        // were although the map has the ids, and 0x10bc2 must not be cut to 16 bits and matched as
        // 0bc2.
        char manufacturer[128] = "(before)", product[128] = "(before)";
        EXPECT_EQ(c.rc, DRAVUSBDevLookup(c.vendor, manufacturer, sizeof(manufacturer), c.product,
                                         product, sizeof(product)));
        // The map's line for 0BC2 ends in two spaces, which must not reach the name.
        EXPECT_STREQ(c.manufacturer, manufacturer);
        EXPECT_STREQ(c.name, product);
    }
    // Cut to the buffers.
    char manufacturer[5], product[3];
    EXPECT_EQ(0, DRAVUSBDevLookup(0x0bc2, manufacturer, sizeof(manufacturer), 0x231a, product,
                                  sizeof(product)));
    EXPECT_STREQ("Seag", manufacturer);
    EXPECT_STREQ("Ex", product);
    EXPECT_EQ(-1, DRAVUSBDevLookup(0x0bc2, nullptr, 0, 0x231a, product, sizeof(product)));
    // A negative size must be refused before it is used as a length.
    EXPECT_EQ(-1, DRAVUSBDevLookup(0x0bc2, manufacturer, -1, 0x231a, product, sizeof(product)));
    unlink("/usr/drav/etc.defaults/usb.map");
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVUSBDevLookup(0x0bc2, manufacturer, sizeof(manufacturer), 0x231a, product,
                                   sizeof(product)));
    EXPECT_EQ(0x0900, QLIBCErrGet());
}

// The list is a flat row of strings in which a value is just the entry after its key.
TEST(USBDevices, ValueAfterKey) {
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    for (const char *s : {"Bus", "02", "Lev", "Bus", "Dev#"})
        ASSERT_GE(QLIBCSzListPush(&list, s), 0);
    // The first "Bus" counts; the second one is followed by "Dev#".
    EXPECT_STREQ("02", DRAVUSBListValueAfterKey(list, "Bus"));
    // The following entry is returned even if it looks like a key itself, so a key without a value
    // yields the next key.
    EXPECT_STREQ("Bus", DRAVUSBListValueAfterKey(list, "Lev"));
    // The last entry has nothing after it and gives null, the same answer as for a key that isn't
    // in the list.
    EXPECT_EQ(nullptr, DRAVUSBListValueAfterKey(list, "Dev#"));
    EXPECT_EQ(nullptr, DRAVUSBListValueAfterKey(list, "Spd"));
    EXPECT_EQ(nullptr, DRAVUSBListValueAfterKey(list, "bus"));
    EXPECT_EQ(nullptr, DRAVUSBListValueAfterKey(nullptr, "Bus"));
    QLIBCSzListFree(list);
}

// A regular mark file settles the answer by its content. Only a device without one is compared
// with the path in "/tmp/cardreader".
TEST(CardReaders, MarkFileOrDevicePath) {
    // sysfs takes no new files, so the tmpfs must be in place before the disks and their marks are
    // made.
    testsupport::CoverWithTmpfs("/sys/block");
    for (const char *dev : {"sda", "sdb", "sdc", "sdd", "sdda", "sde"})
        testsupport::SysDisk(dev, "", "", nullptr);
    // Written through the device link.
    WriteFile("/sys/block/sda/device/drav_cardreader", "1\n");
    // sdb also lies below "/block/hw", yet is expected to answer 0 there: its mark overrules the
    // path.
    WriteFile("/sys/block/sdb/device/drav_cardreader", "0\n");
    // Mode 0600 leaves the file readable to its owner and to root, but not to the user the child
    // process at the end turns into.
    WriteFile("/sys/block/sdc/device/drav_cardreader", "1\n", 0600);
    // Not a regular file: the device path decides.
    MakeDirs("/sys/block/sde/device/drav_cardreader");
    struct Case {
        const char *cardreader;  // nullptr: no file
        std::vector<std::pair<const char *, int>> answers;
    } cases[] = {
        {"/block/hw/sdd\n", {{"sda", 1}, {"sdb", 0}, {"sdd", 1}, {"sdda", 0}, {"sde", 0}}},
        // Every device below the path, and none beside it.
        {"/block/hw\n", {{"sdd", 1}, {"sdda", 1}, {"sde", 1}, {"sdb", 0}}},
        {"/block/hw/sd\n", {{"sdd", 0}, {"sdda", 0}, {"sde", 0}}},
        // A last line without its line end keeps its last character.
        {"/block/hw/sdda", {{"sdda", 1}, {"sdd", 0}}},
        // An empty line names no device.
        {"\n/block/hw/sdd\n", {{"sdd", 0}, {"sda", 1}}},
        {nullptr, {{"sdd", 0}, {"sda", 1}, {"sdq", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cardreader ? c.cardreader : "(no file)");
        // Removed for each row, so the row without a file doesn't see the text of the row before.
        unlink("/tmp/cardreader");
        if (c.cardreader != nullptr) WriteFile("/tmp/cardreader", c.cardreader);
        // Paths match by whole parts: "/block/hw/sdd" covers sdd but not sdda, and "/block/hw/sd"
        // covers neither. Only the first line counts, so a path after an empty line has no effect.
        for (auto [dev, answer] : c.answers) EXPECT_EQ(answer, DRAVUSBIsCardReader(dev)) << dev;
    }
    EXPECT_EQ(0, DRAVUSBIsCardReader(nullptr));
    // Joined to "/sys/block/", this name would lead back to sda, whose mark says 1. The 0 shows
    // that names with path parts are refused.
    EXPECT_EQ(0, DRAVUSBIsCardReader("../block/sda"));
    EXPECT_EQ(0, DRAVUSBIsCardReader(".."));
    // A mark that cannot be opened counts as none.
    EXPECT_EQ(0, testsupport::InChild([] {
                  if (setuid(65534) != 0) return 99;
                  testsupport::LogCapture log;
                  int answer = DRAVUSBIsCardReader("sdc");
                  bool logged = log.Has(
                      ".*Failed to open /sys/block/sdc/device/drav_cardreader: "
                      "Permission denied");
                  return answer == 0 && logged ? 0 : 1;
              }));
}

namespace {

using testsupport::Mount;

// External disks and their mounts, as the Part's cases need them.
void VolumeWorld() {
    // sdg and sdga, like usb1 and usb10, share a beginning, which catches a mount lookup that
    // compares only the start of a device name.
    for (const char *dev : {"sdq", "sdr", "sdg", "sdga", "usb1", "usb10", "sdt", "sdu", "sdv",
                            "sdw", "sdy", "sdz", "sde", "sdf"})
        testsupport::ExternalDisk(dev, 64);
    // Made with size 0 but mounted like the others, so its status of 2 comes from the size alone.
    testsupport::ExternalDisk("sdx", 0);
    testsupport::MakeBackupDisk("sdu");
    // The first two lines are decoys: sdq3 and sdr1 belong to tested disks and come before their
    // real mounts, but must not be chosen. sdz, sdf and usb1 have no line at all.
    testsupport::MountTable({
        {.device = "/dev/sdq3", .dir = "/aufs", .type = "aufs", .options = "rw"},
        {.device = "/dev/sdr1", .dir = "/five", .type = "ext4", .options = "rw 0"},
        {.device = "/dev/sdq1",
         .dir = "/volumeUSB1/usbshare1-1",
         .type = "ext4",
         .options = "rw,corrupt",
         .sizeMiB = 8},
        {.device = "/dev/sdq2", .dir = "/volumeUSB1/usbshare1-2", .type = "ext4", .options = "rw"},
        {.device = "/dev/sdr", .dir = "/volumeUSB2/usbshare", .type = "fuseblk", .options = "rw"},
        {.device = "/dev/sdga1", .dir = "/volumeUSB3/usbshare3-1", .type = "vfat", .options = "rw"},
        {.device = "/dev/sdg1", .dir = "/volumeUSB4/usbshare4-1", .type = "ext4", .options = "rw"},
        {.device = "/dev/usb10p1",
         .dir = "/volumeUSB5/usbshare5-1",
         .type = "ext4",
         .options = "rw"},
        {.device = "/dev/sdt1", .dir = "/volumeUSB12/usbshare", .type = "ext4", .options = "rw"},
        {.device = "/dev/sdu1", .dir = "/volumeUSB7/data", .type = "ntfs", .options = "rw"},
        {.device = "/dev/sdv1", .dir = "/volumeUSB8/data", .type = "ext4", .options = "rw"},
        {.device = "/dev/sdw1", .dir = "/volumeUSB9/usbbackup", .type = "ext4", .options = "rw"},
        {.device = "/dev/sdx1",
         .dir = "/volumeUSB10/usbshare10-1",
         .type = "ext4",
         .options = "rw"},
        {.device = "/dev/sdy1",
         .dir = "/volumeUSB11/usbshare11-1",
         .type = "ext4",
         .options = "rw",
         .sizeMiB = 0},
        {.device = "/dev/sde1",
         .dir = "/volumeSATA1/satashare1-1",
         .type = "ext4",
         .options = "rw,corrupt"},
    });
    // The GUID ties a disk to both maps: usbno_guid.map gives usb1 its number 6 while it isn't
    // mounted, and share_right.map gives sdq and sdw their share names.
    TableLines("usbguidtab", {"usb1=GUID-usb1", "sdq=GUID-sdq", "sdw=GUID-sdw", "sdv=GUID-sdv"});
    MakeDirs("/usr/drav/etc");
    WriteFile("/usr/drav/etc/usbno_guid.map", "6=GUID-usb1\n");
    // The share map knows sdq's first partition and sdw, whose mount point has
    // no '-'; sdv's GUID has no section.
    WriteFile("/usr/drav/etc/share_right.map",
              "[GUID-sdq|1]\n\tpath=/volumeUSB1/usbshare1-1\n\tdisplay name=photos\n"
              "[GUID-sdw|]\n\tpath=/volumeUSB9/usbbackup\n\tdisplay name=bkp\n");
    // eSATA shares: one beside sde's mount point, one below it.
    testsupport::ShareAccounts();
    // "/volumeSATA1/satashare1-10" begins with the text of sde's mount point without lying below
    // it, so the share "aside" must lose to "esata1" even though it comes first.
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[aside]\n\tpath=/volumeSATA1/satashare1-10\n"
              "[esata1]\n\tpath=/volumeSATA1/satashare1-1/docs\n");
}

}  // namespace

// Runs each disk through the USB or the eSATA view and compares the mount, share and display names
// with fixed values, the sizes with a statfs of its own.
TEST(ExternalVolumeViews, MountShareNameAndSizes) {
    VolumeWorld();
    struct Case {
        const char *dev;
        bool usb = false;
        const char *mountPoint, *share, *sharePath, *fsType, *display;
        // 1 goes with the "corrupt" mount option, 2 with a size or file system that can't be read
        // or a USB disk without a number. An unmounted disk alone is still 0, as usb1 and sdf
        // show.
        int status = 0;
    } cases[] = {
        // The first mount line of the disk counts.
        {.dev = "sdq",
         .usb = true,
         .mountPoint = "/volumeUSB1/usbshare1-1",
         .share = "photos",
         .sharePath = "/volumeUSB1/usbshare1-1",
         .fsType = "ext4",
         .display = "USB Disk 1",
         .status = 1},
        // A whole disk, in no share map: the bare word gets the disk's number.
        {.dev = "sdr",
         .usb = true,
         .mountPoint = "/volumeUSB2/usbshare",
         .share = "usbshare2",
         .sharePath = "/volumeUSB2/usbshare",
         .fsType = "ntfs",
         .display = "USB Disk 2"},
        {.dev = "sdg",
         .usb = true,
         .mountPoint = "/volumeUSB4/usbshare4-1",
         .share = "usbshare4-1",
         .sharePath = "/volumeUSB4/usbshare4-1",
         .fsType = "ext4",
         .display = "USB Disk 4"},
        {.dev = "sdga",
         .usb = true,
         .mountPoint = "/volumeUSB3/usbshare3-1",
         .share = "usbshare3-1",
         .sharePath = "/volumeUSB3/usbshare3-1",
         .fsType = "vfat",
         .display = "USB Disk 3"},
        // usb1 is not usb10: not mounted, numbered from its GUID.
        {.dev = "usb1",
         .usb = true,
         .mountPoint = "",
         .share = "",
         .sharePath = "",
         .fsType = "",
         .display = "USB Disk 6"},
        {.dev = "usb10",
         .usb = true,
         .mountPoint = "/volumeUSB5/usbshare5-1",
         .share = "usbshare5-1",
         .sharePath = "/volumeUSB5/usbshare5-1",
         .fsType = "ext4",
         .display = "USB Disk 5"},
        {.dev = "sdt",
         .usb = true,
         .mountPoint = "/volumeUSB12/usbshare",
         .share = "usbshare12",
         .sharePath = "/volumeUSB12/usbshare",
         .fsType = "ext4",
         .display = "USB Disk 12"},
        {.dev = "sdu",
         .usb = true,
         .mountPoint = "/volumeUSB7/data",
         .share = "usbbackup",
         .sharePath = "/volumeUSB7/data/usbbackup",
         .fsType = "ntfs",
         .display = "USB Disk 7"},
        {.dev = "sdv",
         .usb = true,
         .mountPoint = "/volumeUSB8/data",
         .share = "usbshare8",
         .sharePath = "/volumeUSB8/data/usbshare",
         .fsType = "ext4",
         .display = "USB Disk 8"},
        {.dev = "sdw",
         .usb = true,
         .mountPoint = "/volumeUSB9/usbbackup",
         .share = "bkp",
         .sharePath = "/volumeUSB9/usbbackup",
         .fsType = "ext4",
         .display = "USB Disk 9"},
        // Its size cannot be read.
        {.dev = "sdx",
         .usb = true,
         .mountPoint = "/volumeUSB10/usbshare10-1",
         .share = "usbshare10-1",
         .sharePath = "/volumeUSB10/usbshare10-1",
         .fsType = "ext4",
         .display = "USB Disk 10",
         .status = 2},
        // statfs of its mount point fails.
        {.dev = "sdy",
         .usb = true,
         .mountPoint = "/volumeUSB11/usbshare11-1",
         .share = "usbshare11-1",
         .sharePath = "/volumeUSB11/usbshare11-1",
         .fsType = "ext4",
         .display = "USB Disk 11",
         .status = 2},
        {.dev = "sdz",
         .usb = true,
         .mountPoint = "",
         .share = "",
         .sharePath = "",
         .fsType = "",
         .display = "USB Crashed disk",
         .status = 2},
        {.dev = "sde",
         .mountPoint = "/volumeSATA1/satashare1-1",
         .share = "esata1",
         .sharePath = "/volumeSATA1/satashare1-1/docs",
         .fsType = "ext4",
         .display = "External SATA Disk",
         .status = 1},
        {.dev = "sdf",
         .mountPoint = "",
         .share = "",
         .sharePath = "",
         .fsType = "",
         .display = "External SATA Disk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dev);
        DISK_VOL_INFO info;
        memset(&info, 0x5A, sizeof(info));
        ASSERT_EQ(
            0, c.usb ? DRAVDiskUSBDevGetVolInfo(c.dev, &info) : DRAVSATAGetVolInfo(c.dev, &info));
        EXPECT_STREQ(c.mountPoint, info.mountPoint);
        // The map's section is the GUID, a '|' and the partition after the '-' of the mount point:
        // "GUID-sdq|1", or "GUID-sdw|" without one. Failing that, "usbshare" gets the number of
        // its volume: "/volumeUSB12/usbshare" becomes usbshare12.
        EXPECT_STREQ(c.share, info.share);
        EXPECT_STREQ(c.sharePath, info.sharePath);
        // "fuseblk" in the mount table is reported as "ntfs"; the other types pass unchanged.
        EXPECT_STREQ(c.fsType, info.fsType);
        EXPECT_STREQ(c.display, info.displayName);
        EXPECT_EQ(c.status, info.status);
        uint64_t size = 0, used = 0;
        struct statfs st;
        // If the disk isn't mounted or statfs fails, as for sdy, both sizes are expected to be 0.
        if (*c.mountPoint != '\0' && statfs(c.mountPoint, &st) == 0) {
            size = MiBUp(static_cast<uint64_t>(st.f_bsize) * st.f_blocks);
            // Used space is all that isn't available to ordinary users, reserved blocks included.
            // With 4096-byte blocks, 2048 in total and 1791 available, 257 blocks or 1052672 bytes
            // are used, which rounds up to 2 MiB.
            used = MiBUp(static_cast<uint64_t>(st.f_bsize) * (st.f_blocks - st.f_bavail));
        }
        EXPECT_EQ(size, info.sizeMiB);
        EXPECT_EQ(used, info.usedMiB);
    }
    DISK_VOL_INFO info;
    testsupport::LogCapture log;
    // sdz has neither a mount nor a GUID to take a number from. The call still succeeds; only the
    // log message and the display name tell of it.
    EXPECT_EQ(0, DRAVDiskUSBDevGetVolInfo("sdz", &info));
    EXPECT_TRUE(log.Has(".*Dev:sdz cannot find PostfixNumber."))
        << testing::PrintToString(log.Texts());
    // Both views have the same signature and must refuse the same arguments: a null name, a null
    // result and a name with path parts.
    for (auto *fn : {DRAVDiskUSBDevGetVolInfo, DRAVSATAGetVolInfo}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, fn(nullptr, &info));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        QLIBCErrSet(0);
        EXPECT_EQ(-1, fn("sdq", nullptr));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ(-1, fn("../sdq", &info));
    }
    // A mount table that cannot be read.
    unlink("/.machine-fixture/mounts");
    // With a directory in its place the mount table already fails to open, so the code is 0x0900
    // and not the 0x0A00 of the device tables.
    MakeDirs("/.machine-fixture/mounts");
    // Drops the messages logged so far, so the match below must come from the failing call.
    log.Clear();
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVDiskUSBDevGetVolInfo("sdq", &info));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_TRUE(
        log.Has("DRAVDiskUSBDevGetVolInfo\\([0-9]+\\): Failed to open "
                "/.machine-fixture/mounts. \\(errno = [0-9]+\\)"));
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVSATAGetVolInfo("sde", &info));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    // The display name is expected even though the call returned -1, so a caller can still show
    // the disk.
    EXPECT_STREQ("External SATA Disk", info.displayName);
}
