// The LAN port count and Wake-on-LAN of an interface, from the kernel's file and
// the model's settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "drav_service.h"
#include "support/drav_fixture.h"
#include "support/files.h"

using testsupport::WriteFile;

namespace {

// Two tables of file contents drive the LAN port count and the Wake-on-LAN query. Each row writes
// the files, makes one call and compares the result, with the row's inputs in the failure message.
// The files outlive a row, so each row must remove or overwrite what the one before it left.
const char kKernelFile[] = "/proc/sys/kernel/drav_internal_netif_num";
const char kDefaults[] = "/etc.defaults/dravinfo.conf";
const char kSettings[] = "/etc/dravinfo.conf";

TEST(NetLanPorts, KernelFileThenModel) {
    // Procfs lets nobody create or unlink files there, so a tmpfs has to cover the directory
    // first.
    testsupport::CoverWithTmpfs("/proc/sys/kernel");
    testsupport::MakeDirs("/etc.defaults");
    // A positive kernel number wins: "2" with maxlanport "3" gives 2. With "0", "x" or no file,
    // maxlanport decides, and without that key the answer is 1.
    const struct {
        const char *kernel;  // nullptr: absent
        const char *maxlanport;
        int want;
    } cases[] = {
        {nullptr, nullptr, 1}, {nullptr, "3", 3}, {"0", nullptr, 1}, {"0", "3", 3},
        {"2", nullptr, 2},     {"2", "3", 2},     {"x", nullptr, 1}, {"x", "3", 3},
    };
    for (const auto &c : cases) {
        // Rows with a null kernel value need the file gone, not left over from the previous row.
        unlink(kKernelFile);
        if (c.kernel != nullptr) WriteFile(kKernelFile, std::string(c.kernel) + "\n");
        WriteFile(kDefaults, c.maxlanport != nullptr
                                 ? std::string("maxlanport=\"") + c.maxlanport + "\"\n"
                                 : std::string("other=\"1\"\n"));
        EXPECT_EQ(DRAVNetInternalLANPortNum(), c.want)
            << (c.kernel ? c.kernel : "(none)") << " " << (c.maxlanport ? c.maxlanport : "-");
    }
}

TEST(NetWol, ModelAndInterfaceSetting) {
    testsupport::MakeDirs("/etc.defaults");
    // Only support_wol "yes" together with option "g" gives 1.
    const struct {
        const char *supportWol;  // nullptr: absent
        const char *options;
        int want;
    } cases[] = {
        {"yes", "d", 0}, {"yes", "g", 1},   {"yes", nullptr, 0},
        {"no", "g", 0},  {nullptr, "g", 0}, {nullptr, "d", 0},
    };
    for (const auto &c : cases) {
        WriteFile(kDefaults, c.supportWol != nullptr
                                 ? std::string("support_wol=\"") + c.supportWol + "\"\n"
                                 : std::string("maxlanport=\"1\"\n"));
        // The absent case sets "g" for eth1, which must not count for eth0.
        WriteFile(kSettings, c.options != nullptr
                                 ? std::string("eth0_wol_options=\"") + c.options + "\"\n"
                                 : std::string("eth1_wol_options=\"g\"\n"));
        EXPECT_EQ(DRAVNetWOLIsEnabled("eth0"), c.want)
            << (c.supportWol ? c.supportWol : "-") << " " << (c.options ? c.options : "-");
    }
    // The result 0 also means disabled, so the error code is what tells a refused name apart.
    EXPECT_EQ(DRAVNetWOLIsEnabled(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

}  // namespace
