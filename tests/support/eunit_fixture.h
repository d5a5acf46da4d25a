// A simulated set of port-multiplier hosts: the support answer of the
// hardware-control device, "drav_pm_info" attributes under a tmpfs over
// /sys/class, and the chip's answers to GPIO requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/appliance.h"
#include "support/update_fixture.h"

namespace testsupport {

class EunitFixture {
  public:
    // answer: what request 0x80044b29 reads; -1 leaves the device absent.
    explicit EunitFixture(int supportAnswer = 1);
    void SupportAnswer(int answer);
    // Host N with the given information keys; gpio: "request=answer" lines
    // (a register read answers with the value of its last request).
    void Host(unsigned n, const KeyValues &info, const std::string &gpio = "");
    // A chip of the given model, EMID and disks ("sdga,sdgb" becomes
    // "/dev/sdga,/dev/sdgb"), its cable on sata_host and port_no.
    void Chip(unsigned n, const std::string &deviceId, const std::string &unique,
              const std::string &emid, const std::string &disks, const std::string &sataHost = "1",
              const std::string &gpio = "", const std::string &portNo = "1");
    static std::string Dir(unsigned n);
    // The GPIO requests written to host N since the last ClearCalls, in order.
    std::vector<std::string> GpioWrites(unsigned n) const;
    std::vector<std::string> Calls() const;
    void ClearCalls();

  private:
    std::unique_ptr<MachineFixture> machine_;
};

}  // namespace testsupport
