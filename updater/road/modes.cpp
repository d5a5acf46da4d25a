// The modes of the program as built so far. A step of the update road joins the
// table when its work exists; there are no placeholders that claim success.
#include "updater/analysis/analysis.h"
#include "updater/configupdate/configupdate.h"
#include "updater/road/boot_steps.h"
#include "updater/road/update_steps.h"

namespace {

// Backup carries UPDT_SKIP_GROUP alone instead, so a reinstall still makes the copy that the
// install undo restores.
constexpr unsigned kGR = UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL;

// The order of rows matters: the boot partition is unlocked before the images are touched, and
// "release" locks it before the BIOS step. Analysis and staging carry the same two skip flags,
// because staging reads the version record that analysis fills; change them together. Install has
// its own undo, while verify, bios, staging and the configuration upgrade ask for a rollback. The
// numbers are progress values around a step: "bios" has 80 before and 100 after, and UPDTStepBios
// may set 90 between.
const UPDT_ROAD_STEP kUpdateSteps[] = {
    {"platform", 'A', UPDT_NO_PROGRESS, 0, UPDTStepPlatform, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
    {"image table template", 'A', UPDT_NO_PROGRESS, 0, UPDTStepImageTableLoad, UPDT_FAIL_END,
     UPDT_NO_PROGRESS, nullptr},
    {"open working directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepOpenWorkDir, UPDT_FAIL_END,
     UPDT_NO_PROGRESS, nullptr},
    {"enter patch directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepEnterPatchDir, UPDT_FAIL_END, 10,
     nullptr},
    {"analysis", 'A', UPDT_NO_PROGRESS, UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL, UPDTStepAnalyze,
     UPDT_FAIL_END, 100, nullptr},
    {"boot loader", 'P', 0, 0, UPDTStepBootLoader, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"boot partition", 'P', UPDT_NO_PROGRESS, 0, UPDTStepBootMount, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
    {"image table", 'P', 10, 0, UPDTStepImageTable, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"backup", 'P', 30, UPDT_SKIP_GROUP, UPDTStepBackup, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"install", 'P', 40, 0, UPDTStepInstall, UPDT_FAIL_END, UPDT_NO_PROGRESS, UPDTStepInstallUndo},
    {"verify", 'P', 60, kGR, UPDTStepVerify, UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"release", 'P', 70, 0, UPDTStepRelease, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"bios", 'P', 80, 0, UPDTStepBios, UPDT_FAIL_ROLLBACK, 100, nullptr},
    {"staging", 'C', 0, kGR, UPDTStepStaging, UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"migration backup", 'C', UPDT_NO_PROGRESS, kGR, UPDTStepMigration, UPDT_FAIL_END,
     UPDT_NO_PROGRESS, nullptr},
    {"configuration upgrade", 'C', UPDT_NO_PROGRESS, UPDT_SKIP_GROUP | UPDT_SKIP_NETINSTALL,
     UPDTStepConfig, UPDT_FAIL_ROLLBACK, UPDT_NO_PROGRESS, nullptr},
    {"success", 'C', UPDT_NO_PROGRESS, 0, UPDTStepSuccess, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
};

// The operations are matched by position: unlock, lock, restore, remove. Unlock, restore and
// remove share one signature, so the compiler would not notice two of them swapped. The step count
// follows the array's size.
const UPDT_ROAD kUpdateRoad = {
    kUpdateSteps,          sizeof(kUpdateSteps) / sizeof(kUpdateSteps[0]),
    UPDTRoadBootUnlock,    UPDTRoadBootLock,
    UPDTRoadRestoreImages, UPDTRoadRemoveBackup,
};

}  // namespace

// A namespace-scope const is local to its file by default, so an extern declaration must be in
// view here for main.cpp to link.
const UPDT_MODES g_updtModes = {&kUpdateRoad, UPDTDiskCheck, UPDTConfigUpgradeMode};
