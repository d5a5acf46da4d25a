/*
 * Lays out a fake SAS topology as files: sysfs entries for what is looked up by path, and one
 * binary response file per expander address for what is asked over SMP. The phys of each expander
 * are kept in phys_; Phy changes one of them and writes the whole response again, so Disk and
 * Cable, which go through Phy, leave the file current. Expander has to come before these for the
 * same address, because it sets all phys back to empty.
 */
#include "support/sas_fixture.h"

#include <cstdio>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {
namespace {

std::string Hex(uint64_t v) {
    char buf[32];
    snprintf(buf, sizeof(buf), "0x%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Ports count from 1 and take four phys each, but those of a head start at phy 8: port 1 is phys 8
// to 11 on a head and 0 to 3 on a unit.
int FirstPhyOfPort(bool isHead, int port) {
    return (isHead ? 8 : 0) + 4 * (port - 1);
}

}  // namespace

SasTopology::SasTopology() {
    // The tmpfs must be in place before the first write below /sys/class, since the kernel's sysfs
    // lets no one create files there.
    CoverWithTmpfs("/sys/class");
    MakeDirs("/.machine-fixture/dev");
    MakeDirs("/.machine-fixture/smp");
    WriteFile("/sys/class/sas_host/host0/device/scsi_host/host0/host_sas_address",
              Hex(kSasHostAddr) + "\n");
}

// The folder is named by the 16 hex digits alone, without the 0x that Hex adds: kHeadAddr gives
// "/.machine-fixture/smp/500605b000000100".
std::string SasTopology::SmpDir(uint64_t addr) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(addr));
    return std::string("/.machine-fixture/smp/") + buf;
}

void SasTopology::Expander(const std::string &name, uint64_t addr, const std::string &product,
                           const std::string &sg) {
    std::string dir = "/sys/class/sas_expander/expander-" + name;
    WriteFile(dir + "/vendor_id", "Dravonix\n");
    WriteFile(dir + "/product_id", product + "  \n");
    WriteFile("/sys/class/sas_device/expander-" + name + "/sas_address", Hex(addr) + "\n");
    // Without sg the expander has no enclosure entry. Otherwise sg must begin with two letters
    // before its number, as substr(2) cuts them off: "sg3" gives "21:3".
    if (!sg.empty()) {
        WriteFile(dir + "/device/port-" + name + ":0/end_device-" + name + ":0/target" + name +
                      ":0/" + name + ":0:0/enclosure/" + name + ":0:0/device/scsi_generic/" + sg +
                      "/dev",
                  "21:" + sg.substr(2) + "\n");
    }
    phys_[addr].assign(28, Desc{});
    MakeDirs(SmpDir(addr));
    WriteResponse(addr);
}

// phyId must be 0 to 27, as it is used as an index unchecked. A second call for the same phy
// replaces its entry.
void SasTopology::Phy(uint64_t expAddr, int phyId, int type, uint64_t attached, int attachedPhy) {
    phys_[expAddr].resize(28);
    phys_[expAddr][static_cast<size_t>(phyId)] = Desc{type, attached, attachedPhy};
    WriteResponse(expAddr);
}

// The phy id serves as port, target and SCSI host number at once: sas1 on phy 16 of "0:1" is found
// below port-0:1:16 as target16:0:0/16:0:0:0/block:sas1. The second tree, through the phy, holds
// only folders; the address file is in the first.
void SasTopology::Disk(const std::string &name, uint64_t expAddr, int phyId, int n,
                       uint64_t diskAddr) {
    Phy(expAddr, phyId, 1, diskAddr, 0);
    std::string dir = "/sys/class/sas_expander/expander-" + name + "/device/";
    std::string id = std::to_string(phyId);
    std::string disk = "sas" + std::to_string(n);
    WriteFile(dir + "port-" + name + ":" + id + "/end_device-" + name + ":" + id + "/target" + id +
                  ":0:0/" + id + ":0:0:0/block:" + disk + "/device/sas_address",
              Hex(diskAddr) + "\n");
    std::string phy = "phy-" + name + ":" + id;
    MakeDirs(dir + phy + "/port/end_device-" + name + ":" + id + "/target" + id + ":0:0/" + id +
             ":0:0:0/block:" + disk);
    WriteFile("/sys/class/sas_phy/" + phy + "/phy_identifier", id + "\n");
}

void SasTopology::Cable(uint64_t a, bool aIsHead, int pa, uint64_t b, bool bIsHead, int pb) {
    for (int k = 0; k < 4; k++) {
        int phyA = FirstPhyOfPort(aIsHead, pa) + k;
        int phyB = FirstPhyOfPort(bIsHead, pb) + k;
        Phy(a, phyA, 2, b, phyB);
        Phy(b, phyB, 2, a, phyA);
    }
}

void SasTopology::SmpTarget(uint64_t expAddr, bool present) {
    if (present) {
        MakeDirs(SmpDir(expAddr));
        WriteResponse(expAddr);
    } else {
        // A folder can be removed only when empty, so its files go first; a file that is not there
        // does no harm. phys_ stays as it is, which lets a later call with present true write the
        // same answer again.
        std::remove((SmpDir(expAddr) + "/response").c_str());
        std::remove((SmpDir(expAddr) + "/request").c_str());
        std::remove(SmpDir(expAddr).c_str());
    }
}

// The response is 48 bytes of head and 24 bytes for each phy, so 28 phys make 720 bytes. An
// address that had no phys yet gets an empty list and a head with count 0.
void SasTopology::WriteResponse(uint64_t expAddr) {
    const std::vector<Desc> &descs = phys_[expAddr];
    std::string r(48 + 24 * descs.size(), '\0');
    r[0] = 0x41;
    r[1] = 0x20;
    r[9] = static_cast<char>(descs.size());
    for (size_t i = 0; i < descs.size(); i++) {
        char *d = &r[48 + 24 * i];
        d[0] = static_cast<char>(i);
        d[2] = static_cast<char>(descs[i].type << 4);
        d[10] = static_cast<char>(descs[i].attachedPhy);
        // The address goes in with its highest byte first, whatever the byte order of the machine:
        // for kHeadAddr, byte 12 is 0x50 and byte 18 is 0x01.
        for (int b = 0; b < 8; b++)
            d[12 + b] = static_cast<char>(descs[i].attached >> (56 - 8 * b));
    }
    WriteFile(SmpDir(expAddr) + "/response", r);
}

void TwoEnclosures(SasTopology &sas) {
    sas.Expander("0:1", kHeadAddr, kHeadProduct, "sg3");
    sas.Expander("0:2", kUnitAddr, kUnitProduct, "sg4");
    sas.Cable(kHeadAddr, true, 1, kUnitAddr, false, 1);
    sas.Disk("0:1", kHeadAddr, 16, 1, 0x5000c50000000001ULL);
    sas.Disk("0:1", kHeadAddr, 19, 4, 0x5000c50000000004ULL);
    sas.Disk("0:1", kHeadAddr, 23, 12, 0x5000c50000000012ULL);
    sas.Disk("0:2", kUnitAddr, 16, 20, 0x5000c50000000020ULL);
    sas.Disk("0:2", kUnitAddr, 27, 21, 0x5000c50000000021ULL);
    WriteFile("/tmp/sas_enclosure_id_mapping", "/dev/sg3=\"1\"\n/dev/sg4=\"2\"\n");
}

}  // namespace testsupport
