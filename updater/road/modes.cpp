// The modes of the program as built so far. A step of the update road joins the
// table when its work exists; there are no placeholders that claim success.
#include "updater/analysis/analysis.h"
#include "updater/road/update_steps.h"

namespace {

const UPDT_ROAD_STEP kUpdateSteps[] = {
    {"platform", 'A', UPDT_NO_PROGRESS, 0, UPDTStepPlatform, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
    {"open working directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepOpenWorkDir, UPDT_FAIL_END,
     UPDT_NO_PROGRESS, nullptr},
    {"enter patch directory", 'A', UPDT_NO_PROGRESS, 0, UPDTStepEnterPatchDir, UPDT_FAIL_END, 10,
     nullptr},
    {"analysis", 'A', UPDT_NO_PROGRESS, UPDT_SKIP_GROUP | UPDT_SKIP_REINSTALL, UPDTStepAnalyze,
     UPDT_FAIL_END, 100, nullptr},
    {"boot loader", 'P', 0, 0, UPDTStepBootLoader, UPDT_FAIL_END, UPDT_NO_PROGRESS, nullptr},
    {"success", 'C', UPDT_NO_PROGRESS, 0, UPDTStepSuccess, UPDT_FAIL_END, UPDT_NO_PROGRESS,
     nullptr},
};

const UPDT_ROAD kUpdateRoad = {
    kUpdateSteps, sizeof(kUpdateSteps) / sizeof(kUpdateSteps[0]), nullptr, nullptr, nullptr,
    nullptr,
};

}  // namespace

const UPDT_MODES g_updtModes = {&kUpdateRoad, UPDTDiskCheck, nullptr};
