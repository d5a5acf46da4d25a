/*
 * Assembles an array from its path and a list of member devices, with an optional UUID and an
 * optional force. The words to run and the text for the log are built side by side. The return
 * value covers the arguments and the command text, while the outcome of mdadm itself is not passed
 * on.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec) {
    if (pSpec == nullptr || pSpec->path == nullptr || pSpec->devices == nullptr ||
        pSpec->devices->nItem < 1 || !drav::raid::AreDevices({pSpec->path}) ||
        !drav::raid::AreListDevices(pSpec->devices)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // For the text only; in argv the option and the UUID are separate words.
    std::string uuidOpt = pSpec->uuid != nullptr ? std::string("-u ") + pSpec->uuid : "";
    std::string devices;
    std::vector<std::string> argv = {"/sbin/mdadm", pSpec->path, "-A"};
    if (pSpec->force) argv.emplace_back("-f");
    if (pSpec->uuid != nullptr) {
        argv.emplace_back("-u");
        argv.emplace_back(pSpec->uuid);
    }
    argv.emplace_back("--run");
    argv.emplace_back(drav::raid::kEnd);
    for (int i = 0; i < pSpec->devices->nItem; ++i) {
        // Each name brings its own leading blank, which is why the format has none between "--run"
        // and the devices.
        devices += std::string(" ") + QLIBCSzListGet(pSpec->devices, i);
        argv.emplace_back(QLIBCSzListGet(pSpec->devices, i));
    }
    std::string cmd;
    if (!drav::raid::FitCommand(&cmd, 512, "/sbin/mdadm %s -A %s %s --run%s > /dev/null 2>&1",
                                pSpec->path, pSpec->force ? "-f" : "", uuidOpt.c_str(),
                                devices.c_str())) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    QLIBC_LOG(LOG_DEBUG, "Do cmd: '%s'", cmd.c_str());
    (void)drav::raid::RunArgv(argv);
    return 0;
}
