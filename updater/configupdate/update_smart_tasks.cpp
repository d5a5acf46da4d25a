#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "drav/scheduler_owners.h"
#include "drav/scheduler_tasks.h"
#include "drav_disk.h"
#include "drav_service.h"
#include "dravschedsetter.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char kTasks[] = "/usr/drav/etc/smarttasks.info";
// The line being converted and the id of its task, beside the file.
constexpr const char kIntent[] = "/usr/drav/etc/smarttasks.intent";

struct SmartLine {
    char disk[16] = {0};
    char type[16] = {0};
    unsigned weekdays = 0;
    int hour = 0;
    int minute = 0;
};

// The five fields of a line, each text within its 15 characters; what follows the
// minute is not read, as the line's format ("%s\t%s\t%x\t%d:%d") has it. A time
// that no task can have (hour 24 on, minute 60 on) is no schedule: the scheduler
// would refuse its task at every run.
bool ParseLine(const std::string &line, SmartLine *out) {
    // Each text field ends at its tab: a longer one is no field cut short.
    int diskEnd = 0;
    char after = 0;
    int n = sscanf(line.c_str(), "%15[^\t\n]%n\t%15[^\t\n]%c%x\t%d:%d", out->disk, &diskEnd,
                   out->type, &after, &out->weekdays, &out->hour, &out->minute);
    return n == 6 && line[static_cast<size_t>(diskEnd)] == '\t' && after == '\t' &&
           out->hour >= 0 && out->hour <= 23 && out->minute >= 0 && out->minute <= 59;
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
int FillTask(DRAV_SCHED_TASK *task, const SmartLine &s) {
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
    return 0;
}

// Whether a stored task is the one the line gives (what FillTask sets from it).
bool SameTask(const DRAV_SCHED_TASK &stored, const DRAV_SCHED_TASK &task) {
    return strcmp(stored.szCmd, task.szCmd) == 0 && strcmp(stored.szApp, task.szApp) == 0 &&
           strcmp(stored.szAppArgs, task.szAppArgs) == 0 && stored.runHour == task.runHour &&
           stored.runMin == task.runMin &&
           memcmp(stored.szWeek, task.szWeek, sizeof(task.szWeek)) == 0;
}

// What the conversion of one line records before its task is saved: the task's id,
// the line's place and the file's line count (the line has left the file when the
// file holds one line less), and the line itself.
struct Intent {
    long id = 0;
    size_t index = 0;
    size_t count = 0;
    std::string line;  // without its newline
};

int WriteIntent(const Intent &in) {
    std::string text = std::to_string(in.id) + " " + std::to_string(in.index) + " " +
                       std::to_string(in.count) + "\n" + in.line + "\n";
    if (ReplaceFile(kIntent, text) == 0) return 0;
    UPDT_LIB_LOG("Failed to write %s", kIntent);
    return -1;
}

// The intent a run cut short left; false without one (or with one that cannot be read).
bool ReadIntent(Intent *pIn) {
    std::string text;
    if (qlibc::file::ReadWhole(kIntent, &text) != 0) return false;
    size_t eol = text.find('\n');
    if (eol == std::string::npos || !text.ends_with('\n')) return false;
    unsigned long index = 0, count = 0;
    char end = 0;
    if (sscanf(text.substr(0, eol).c_str(), "%ld %lu %lu%c", &pIn->id, &index, &count, &end) != 3 ||
        pIn->id <= 0)
        return false;
    pIn->index = index;
    pIn->count = count;
    pIn->line = text.substr(eol + 1, text.size() - eol - 2);
    return true;
}

// Saves the task under the intent's id, one the scheduler gave: 0 once a task of the
// line is stored under it; a task of another kind under the id (stored since it was
// given) gives the next free id, recorded before the save. -1 logged.
int SaveUnderIntent(DRAV_SCHED_TASK *task, Intent *pIn) {
    drav::SchedTaskPtr stored(DRAVSchedTaskAlloc());
    for (int round = 0; stored != nullptr && round < 8; ++round) {
        int rc = drav::sched::CreateTaskAs(task, pIn->id);
        if (rc == 0) return 0;
        if (rc < 0) break;
        if (DRAVSchedTaskGetById(pIn->id, stored.get()) == 0 && SameTask(*stored, *task)) return 0;
        if (drav::sched::NextTaskId(&pIn->id) != 0 || WriteIntent(*pIn) != 0) break;
    }
    UPDT_LIB_LOG("Save task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    return -1;
}

// The line at the index out of the file: 0, or -1 logged.
int DropLine(std::vector<std::string> *pLines, size_t index) {
    pLines->erase(pLines->begin() + static_cast<std::ptrdiff_t>(index));
    std::string rest;
    for (const std::string &line : *pLines) rest += line;
    if (ReplaceFile(kTasks, rest) == 0) return 0;
    UPDT_LIB_LOG("Failed to write %s", kTasks);
    return -1;
}

// The line at the index converted: the intent recorded, the task saved under its id,
// then the line out of the file. 0, or -1 logged.
int ConvertLine(DRAV_SCHED_TASK *task, std::vector<std::string> *pLines, Intent *pIn) {
    SmartLine s;
    if (!ParseLine((*pLines)[pIn->index], &s) || FillTask(task, s) < 0) return -1;
    if (SaveUnderIntent(task, pIn) < 0) return -1;
    return DropLine(pLines, pIn->index);
}

// The line a cut run was converting: out of the file when the task the run saved is
// stored under the intent's id. Else the line is converted as any other, under an id
// the scheduler gives now: the id read back is only asked, never stored, so that an
// intent naming any number cannot place a task there. -1 logged when the scheduler
// cannot tell.
int FinishCutLine(DRAV_SCHED_TASK *task, std::vector<std::string> *pLines, const Intent &in) {
    SmartLine s;
    if (!ParseLine((*pLines)[in.index], &s)) return 0;
    if (FillTask(task, s) < 0) return -1;
    drav::SchedTaskPtr stored(DRAVSchedTaskAlloc());
    if (stored == nullptr) {
        UPDT_LIB_LOG("Failed to new task. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (DRAVSchedTaskGetById(in.id, stored.get()) == 0)
        return SameTask(*stored, *task) ? DropLine(pLines, in.index) : 0;
    if (QLIBCErrGet() == QLIBC_E_NOTFOUND) return 0;
    UPDT_LIB_LOG("Get task %ld failed. " QLIBC_ERR_STATE_FMT, in.id, QLIBC_ERR_STATE_ARGS);
    return -1;
}

void RemoveSmartctlLines() {
    DRAVSCHEDULE sched = {};
    while (DRAVScheduleGet("/usr/drav/bin/smartctl", &sched) > 0) {
        if (DRAVScheduleRemoveNoHup("/usr/drav/bin/smartctl") < 0) break;
        sched = {};
    }
}

// Converts the lines one by one. Before a task is saved its intent names the line
// and the id, so that a run cut short and run again finishes that line and never
// saves its task twice; the lines that cannot be read stay in the file. -1 when
// something failed; else the number of lines kept.
int Convert() {
    std::vector<std::string> lines;
    int read = qlibc::file::ReadLines(kTasks, [&](std::string_view line) {
        lines.emplace_back(line);
        return qlibc::file::Visit::kNext;
    });
    if (read == QLIBC_E_OPEN) return 0;
    if (read != 0) return -1;
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    if (task == nullptr) {
        UPDT_LIB_LOG("Failed to new task. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // What a run cut short was doing: its line still in the file (a file of as many
    // lines as then, the line in its place) is taken up; one less, it was done.
    Intent in;
    if (ReadIntent(&in) && in.count == lines.size() && in.index < lines.size() &&
        qlibc::WithoutNewline(lines[in.index]) == in.line &&
        FinishCutLine(task.get(), &lines, in) < 0)
        return -1;
    // Lines before i are kept ones; the converted lines had stood among them.
    for (size_t i = 0, converted = 0; i < lines.size();) {
        SmartLine s;
        if (!ParseLine(lines[i], &s)) {
            UPDT_LIB_LOG("Skip bad line in %s: %zu", kTasks, i + converted + 1);
            ++i;
            continue;
        }
        in.index = i;
        in.count = lines.size();
        in.line = qlibc::WithoutNewline(lines[i]);
        if (drav::sched::NextTaskId(&in.id) != 0 || WriteIntent(in) != 0) return -1;
        if (ConvertLine(task.get(), &lines, &in) < 0) return -1;
        ++converted;
    }
    return static_cast<int>(lines.size());
}

}  // namespace

int UpdateSmartTasks(void) {
    // The file stays after a failure, for the next run to go on with, and keeps the
    // lines that cannot be read, so that no schedule is lost.
    int kept = Convert();
    if (kept < 0) {
        UPDT_LIB_LOG("Failed to move smarttasks.info to task scheduler");
        return -1;
    }
    RemoveSmartctlLines();
    if (kept == 0) (void)UnlinkIfPresent(kTasks);
    (void)UnlinkIfPresent(kIntent);
    return 0;
}
