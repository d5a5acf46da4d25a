#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/file.h"
#include "drav_disk.h"
#include "drav_service.h"
#include "dravschedsetter.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char kTasks[] = "/usr/drav/etc/smarttasks.info";

struct SmartLine {
    char disk[16] = {0};
    char type[16] = {0};
    unsigned weekdays = 0;
    int hour = 0;
    int minute = 0;
};

// The five fields of a line, each text within its 15 characters.
bool ParseLine(const std::string &line, SmartLine *out) {
    char tail = 0;
    int n = sscanf(line.c_str(), "%15[^\t\n]\t%15[^\t\n]\t%x\t%d:%d%c", out->disk, out->type,
                   &out->weekdays, &out->hour, &out->minute, &tail);
    return n == 5 || (n == 6 && tail == '\n');
}

std::string TaskName(const SmartLine &s) {
    DISK_ID id = {};
    (void)DRAVDiskPathParse(s.disk, &id);
    char name[256] = {0};
    if (id.cnr == DISK_CNR_EUNIT)
        (void)snprintf(name, sizeof name, "Test on Enclosure-%d disk %d", id.enclosureId, id.slot);
    else if (id.cnr == DISK_CNR_ESATA)
        (void)snprintf(name, sizeof name, "Test on eSata");
    else if (id.cnr == DISK_CNR_INTERNAL)
        (void)snprintf(name, sizeof name, "Test on disk %d", id.slot);
    else
        (void)snprintf(name, sizeof name, "Test on %s", s.disk);
    return name;
}

// The back-end's default task with the line's schedule and test: 0, or -1 with
// its log line.
int SaveTask(DRAV_SCHED_TASK *task, const SmartLine &s) {
    if (DRAVSchedTaskLoad(-1, task) < 0) {
        UPDT_LIB_LOG("Load default task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    char action[256] = {0}, cmd[256] = {0}, args[256] = {0}, week[8] = {0};
    (void)snprintf(action, sizeof action, "\"%s\"",
                   strcmp(s.type, "quick") == 0 ? "#smart:smart_desc_quick_sel#"
                                                : "#smart:smart_desc_extend_sel#");
    (void)snprintf(cmd, sizeof cmd, "%s --type=%s --disk=sel %s", "/usr/drav/bin/drav_smart_test",
                   s.type, s.disk);
    (void)snprintf(args, sizeof args,
                   "{\"selected_disks\":\"%s\",\"test_range\":\"sel\",\"test_style\":\"%s\"}",
                   s.disk, s.type);
    for (int day = 0; day < 7; ++day) week[day] = (s.weekdays >> day) & 1 ? '1' : '0';
    const std::string name = TaskName(s);
    if (s.weekdays == 0x7F)
        (void)DRAVSchedTaskSetTypeDaily(task);
    else
        (void)DRAVSchedTaskSetTypeWeekly(task);
    (void)DRAVSchedTaskSetName(task, name.c_str());
    (void)DRAVSchedTaskSetEnable(task, 1);
    (void)DRAVSchedTaskSetOwner(task, 0);
    (void)DRAVSchedTaskSetWeek(task, week);
    (void)DRAVSchedTaskSetRunHour(task, static_cast<unsigned long>(s.hour));
    (void)DRAVSchedTaskSetRunMin(task, static_cast<unsigned long>(s.minute));
    (void)DRAVSchedTaskSetRepeatHour(task, 0);
    (void)DRAVSchedTaskSetLastWorkHour(task, static_cast<unsigned long>(s.hour));
    (void)DRAVSchedTaskSetSimpleEditForm(task, 0);
    (void)DRAVSchedTaskSetCanEditName(task, 1);
    (void)DRAVSchedTaskSetCanEditOwner(task, 0);
    (void)DRAVSchedTaskSetCanRunAppSameTime(task, 1);
    (void)DRAVSchedTaskSetCanRunFromUI(task, 1);
    (void)DRAVSchedTaskSetListable(task, 1);
    (void)DRAVSchedTaskSetApp(task, "DRAV.WDK.TaskScheduler.SMART");
    (void)DRAVSchedTaskSetAppName(task, "#smart:smart_toolbar_smart_test#");
    (void)DRAVSchedTaskSetAppArgs(task, args);
    (void)DRAVSchedTaskSetAction(task, action);
    (void)DRAVSchedTaskSetCmd(task, cmd);
    if (DRAVSchedTaskSave(task) < 0) {
        UPDT_LIB_LOG("Save task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// The lines not yet converted, in place of the file.
int KeepLines(const std::vector<std::string> &lines, size_t from) {
    std::string rest;
    for (size_t i = from; i < lines.size(); ++i) rest += lines[i];
    return ReplaceFile(kTasks, rest);
}

void RemoveSmartctlLines() {
    DRAVSCHEDULE sched = {};
    while (DRAVScheduleGet("/usr/drav/bin/smartctl", &sched) > 0) {
        if (DRAVScheduleRemoveNoHup("/usr/drav/bin/smartctl") < 0) break;
        sched = {};
    }
}

// Converts the lines one by one; each saved task's line leaves the file, so that
// a run cut short or failed does not convert it again.
int Convert() {
    std::vector<std::string> lines;
    int read = qlibc::file::ReadLines(kTasks, [&](std::string_view line) {
        lines.emplace_back(line);
        return qlibc::file::Visit::kNext;
    });
    if (read == QLIBC_E_OPEN) return 0;
    if (read != 0) return -1;
    std::unique_ptr<DRAV_SCHED_TASK, decltype(&DRAVSchedTaskFree)> task(DRAVSchedTaskAlloc(),
                                                                        DRAVSchedTaskFree);
    if (task == nullptr) {
        UPDT_LIB_LOG("Failed to new task. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        SmartLine s;
        if (!ParseLine(lines[i], &s)) {
            UPDT_LIB_LOG("Skip bad line in %s: %zu", kTasks, i + 1);
            continue;
        }
        if (SaveTask(task.get(), s) < 0) return -1;
        if (KeepLines(lines, i + 1) < 0) {
            UPDT_LIB_LOG("Failed to write %s", kTasks);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int UpdateSmartTasks(void) {
    // The file stays after a failure, for the next run to go on with.
    if (Convert() < 0) {
        UPDT_LIB_LOG("Failed to move smarttasks.info to task scheduler");
        return -1;
    }
    RemoveSmartctlLines();
    (void)UnlinkIfPresent(kTasks);
    return 0;
}
