/*
 * Creates an array with mdadm from a spec of level, disks, spares and options. DRAVRaidCreate is
 * the plain entry; RaidCreateKeepingData does the work and can also fix the data offset. The
 * checked spec is turned into option strings, which feed two parallel forms: cmd for the length
 * check and the log, and argv, which is run. An option added to one belongs in the other too.
 */
#include <algorithm>
#include <cinttypes>

#include "storage/raid/raid_internal.h"
#include "storage/storage_internal.h"

namespace {

// One row per known level: bit is matched against the request, word follows "-l", and spareOption
// tells whether "-x" with the spare count is passed.
struct LevelWord {
    int bit;
    const char *word;
    bool spareOption;
    bool neverClean;  // never "--assume-clean"
};

constexpr LevelWord kLevels[] = {
    {DRAV_RAID_LEVEL_0, "0", false, true},    {DRAV_RAID_LEVEL_1, "1", true, false},
    {DRAV_RAID_LEVEL_5, "5", true, false},    {DRAV_RAID_LEVEL_6, "6", true, false},
    {DRAV_RAID_LEVEL_10, "10", false, false}, {DRAV_RAID_LEVEL_LINEAR, "linear", false, true},
};

// The member size option in KiB: the request's size, else the test limit when
// every disk is large enough for it; 0 for none.
uint64_t SizeKiB(const RAID_CREATE_SPEC &req) {
    // Bytes to KiB: 1048576 gives 1024.
    if (req.size != 0) return req.size >> 10;
    unsigned limit = 0;
    if (DRAVRaidTestSizeLimitGet(&limit) != 1) return 0;
    // Entries without a readable size are passed over, and if none is left the result is 0.
    uint64_t smallest = 0;
    for (int i = 0; i < req.disks->nItem; ++i) {
        uint64_t sectors = 0;
        if (DRAVDiskSizeGet(QLIBCSzListGet(req.disks, i), &sectors) == 1 && sectors > 0 &&
            (smallest == 0 || sectors < smallest))
            smallest = sectors;
    }
    // Two sectors make one KiB. With a limit of 10000, a smallest disk of 30000 sectors (15000
    // KiB) gives 10000, and one of 16000 sectors (8000 KiB) gives 0.
    return smallest / 2 >= limit ? limit : 0;
}

}  // namespace

namespace drav::storage {

int RaidCreateKeepingData(const RAID_CREATE_SPEC *pSpec, uint64_t dataOffset) {
    // At least one listed disk must not be a spare, the others may not outnumber raidDevices, and
    // dataOffset, in 512-byte sectors, has to be even to be written in whole KiB.
    if (pSpec == nullptr || pSpec->path == nullptr || pSpec->disks == nullptr ||
        pSpec->spares < 0 || pSpec->raidDevices <= 0 || pSpec->spares >= pSpec->disks->nItem ||
        pSpec->raidDevices - (pSpec->disks->nItem - pSpec->spares) < 0 || dataOffset % 2 != 0 ||
        !drav::raid::AreDevices({pSpec->path}) ||
        !drav::raid::AreListDevices(pSpec->disks, "missing")) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const RAID_CREATE_SPEC &req = *pSpec;
    // Slots that no listed disk fills: 4 raid devices and 4 disks, 1 of them a spare, leave 4 - (4
    // - 1) = 1.
    const int missing = req.raidDevices - (req.disks->nItem - req.spares);
    const auto *level = std::find_if(std::begin(kLevels), std::end(kLevels),
                                     [&](const LevelWord &l) { return l.bit == req.level; });
    std::string levelWord = level != std::end(kLevels) ? level->word : "";
    std::string devices;
    for (int i = 0; i < req.disks->nItem; ++i)
        devices += std::string(" ") + QLIBCSzListGet(req.disks, i);
    for (int i = 0; i < missing; ++i) devices += " missing";
    if (devices.size() >= 512) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    std::string layout = req.level == DRAV_RAID_LEVEL_10 ? "-pn2" : "";
    std::string spareOpt =
        level != std::end(kLevels) && level->spareOption ? "-x" + std::to_string(req.spares) : "";
    // "--assume-clean" skips the first resync, so it is used only if the request wants none and
    // the level does not rule it out.
    bool clean = req.resync == 0 && !(level != std::end(kLevels) && level->neverClean);
    uint64_t kib = SizeKiB(req);
    std::string sizeOpt = kib != 0 ? "-z " + std::to_string(kib) : "";
    std::string version = "1.2";
    if (req.version != nullptr) {
        if (!drav::raid::FitCommand(&version, 8, "%d.%d", req.version[0], req.version[1])) {
            QLIBC_LOG(LOG_ERR, "Bad parameters");
            return -1;
        }
    }
    // An array made again over existing data keeps the data where it was.
    std::string offsetOpt =
        dataOffset != 0 ? "--data-offset=" + std::to_string(dataOffset / 2) + "K" : "";
    // For cmd only; argv gets the offset as a word of its own. 2048 sectors become
    // "--data-offset=1024K".
    if (!offsetOpt.empty()) sizeOpt += (sizeOpt.empty() ? "" : " ") + offsetOpt;
    std::string cmd;
    if (!drav::raid::FitCommand(
            &cmd, 512,
            "/sbin/mdadm -C %s -e %s -amd %s -R -l%s %s -n%d %s %s %s %s > /dev/null 2>&1",
            req.path, version.c_str(), clean ? "--assume-clean" : "", levelWord.c_str(),
            req.raidDevices == 1 ? "-f" : "", req.raidDevices, layout.c_str(), spareOpt.c_str(),
            sizeOpt.c_str(), devices.c_str())) {
        QLIBC_LOG(LOG_ERR, "Failed to do '%s'", "/sbin/mdadm -C");
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/mdadm", "-C", req.path, "-e", version, "-amd"};
    if (clean) argv.emplace_back("--assume-clean");
    // Keeps mdadm from stopping to ask for confirmation.
    argv.emplace_back("-R");
    argv.push_back("-l" + levelWord);
    // mdadm refuses an array of one device unless forced.
    if (req.raidDevices == 1) argv.emplace_back("-f");
    argv.push_back("-n" + std::to_string(req.raidDevices));
    if (!layout.empty()) argv.push_back(layout);
    if (!spareOpt.empty()) argv.push_back(spareOpt);
    if (kib != 0) {
        argv.emplace_back("-z");
        argv.push_back(std::to_string(kib));
    }
    if (!offsetOpt.empty()) argv.push_back(offsetOpt);
    argv.emplace_back(drav::raid::kEnd);
    for (int i = 0; i < req.disks->nItem; ++i) argv.emplace_back(QLIBCSzListGet(req.disks, i));
    for (int i = 0; i < missing; ++i) argv.emplace_back("missing");
    if (drav::raid::RunArgv(argv) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
        return -1;
    }
    return 0;
}

}  // namespace drav::storage

// An offset of 0 adds no option and leaves the choice to mdadm.
int DRAVRaidCreate(const RAID_CREATE_SPEC *pSpec) {
    return drav::storage::RaidCreateKeepingData(pSpec, 0);
}
