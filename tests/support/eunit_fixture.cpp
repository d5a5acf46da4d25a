/*
 * Simulates port-multiplier hosts as attribute files under a tmpfs, on top of a MachineFixture
 * that the object owns. Tests describe hosts with Host or Chip, run the code, then read the logged
 * calls through Calls or GpioWrites.
 */
#include "support/eunit_fixture.h"

#include <unistd.h>

#include <sstream>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

namespace {
constexpr const char *kFixtureDir = "/.machine-fixture";
}

EunitFixture::EunitFixture(int supportAnswer) : machine_(std::make_unique<MachineFixture>()) {
    // The tmpfs hides whatever was below /sys/class, so scsi_host has to be made after the mount.
    CoverWithTmpfs("/sys/class");
    MakeDirs("/sys/class/scsi_host");
    SupportAnswer(supportAnswer);
}

void EunitFixture::SupportAnswer(int answer) {
    std::string path = std::string(kFixtureDir) + "/ebox-support";
    // A negative answer removes the file; the result of unlink is ignored because the file may not
    // exist yet.
    if (answer < 0) {
        (void)unlink(path.c_str());
    } else {
        WriteFile(path, std::to_string(answer) + "\n");
    }
}

std::string EunitFixture::Dir(unsigned n) {
    return "/sys/class/scsi_host/host" + std::to_string(n) + "/";
}

void EunitFixture::Host(unsigned n, const KeyValues &info, const std::string &gpio) {
    MakeDirs(Dir(n));
    WriteKeyValues(Dir(n) + "drav_pm_info", info);
    WriteFile(Dir(n) + "drav_pm_gpio", gpio);
}

void EunitFixture::Chip(unsigned n, const std::string &deviceId, const std::string &unique,
                        const std::string &emid, const std::string &disks,
                        const std::string &sataHost, const std::string &gpio,
                        const std::string &portNo) {
    std::string list;
    std::stringstream in(disks);
    // The separator depends on whether list is still empty, so the first disk gets no leading
    // comma. An empty disks string gives an empty device list.
    for (std::string d; std::getline(in, d, ',');) list += (list.empty() ? "/dev/" : ",/dev/") + d;
    Host(n,
         {{"vendorid", "0x1095"},
          {"deviceid", deviceId},
          {"EMID", emid},
          {"Unique", unique},
          {"drav_device_list", list},
          {"error_handle", "no"},
          {"deepsleep_support", "no"},
          {"sata_host", sataHost},
          {"port_no", portNo}},
         gpio);
}

std::vector<std::string> EunitFixture::Calls() const {
    return machine_->Calls();
}

std::vector<std::string> EunitFixture::GpioWrites(unsigned n) const {
    // The slash that Dir puts after the number keeps host1 from matching host10. Only the request
    // itself is returned, with this prefix cut off.
    std::string prefix = "gpio write " + Dir(n) + "drav_pm_gpio ";
    std::vector<std::string> out;
    for (const std::string &line : Calls())
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

void EunitFixture::ClearCalls() {
    // Empties the log for every host at once, not just for one.
    WriteFile(std::string(kFixtureDir) + "/calls", "");
}

}  // namespace testsupport
