// A simulated SAS topology inside the test's sandbox: expanders and disks in a
// tmpfs over /sys/class, and the SMP DISCOVER LIST answer of each expander
// under the machine fixture, so that the enclosure code reads them as it
// would read the appliance's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr uint64_t kSasHostAddr = 0x5000000000000001ULL;
inline constexpr const char *kHeadProduct = "HN27846kv+";
inline constexpr const char *kUnitProduct = "EV9546sas";

class SasTopology {
  public:
    // Covers /sys/class, makes the machine fixture and the host's SAS address.
    SasTopology();

    // An expander "expander-<name>" of vendor "Dravonix" with the product id,
    // its SAS address and, when sg is given, its SES node (e.g. "sg3" with
    // device number 21:<n>). The SMP target answers with 28 empty phys.
    void Expander(const std::string &name, uint64_t addr, const std::string &product,
                  const std::string &sg = "");
    // One phy of the expander's DISCOVER LIST answer.
    void Phy(uint64_t expAddr, int phyId, int type, uint64_t attached, int attachedPhy);
    // Disk sas<n> with its own SAS address on a phy of the expander: the end
    // device in the phy list and both sysfs trees that lead to it.
    void Disk(const std::string &name, uint64_t expAddr, int phyId, int n, uint64_t diskAddr);
    // A cable between port pa of expander a and port pb of expander b: four
    // phys each way. The first phy of a port comes from the model.
    void Cable(uint64_t a, bool aIsHead, int pa, uint64_t b, bool bIsHead, int pb);
    // Takes the expander's SMP target away (its reads fail) or puts it back.
    void SmpTarget(uint64_t expAddr, bool present);

    static std::string SmpDir(uint64_t addr);

  private:
    struct Desc {
        int type = 0;
        uint64_t attached = 0;
        int attachedPhy = 0;
    };
    void WriteResponse(uint64_t expAddr);
    std::map<uint64_t, std::vector<Desc>> phys_;
};

// A head unit (kHeadAddr) with sas1 (phy 16), sas4 and sas12 in its cache
// slots (phys 19 and 23), and an expansion unit (kUnitAddr) on its port 1 with
// sas20 (phy 16) and sas21 (phy 27); ids 1 and 2 for their SES nodes.
inline constexpr uint64_t kHeadAddr = 0x500605b000000100ULL;
inline constexpr uint64_t kUnitAddr = 0x500605b000000200ULL;
void TwoEnclosures(SasTopology &sas);

}  // namespace testsupport
