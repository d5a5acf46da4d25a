/*
 * Makes task records, moves them in and out of section files through the scheduler library's own
 * conversions, and fixes the time and the cron daemon that the tests see. The helpers check their
 * steps with gtest themselves. A failed ASSERT ends only the helper, not the test that called it,
 * so the test goes on with whatever was done until then.
 */
#include "support/sched_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <ctime>
#include <vector>

#include "core/platform/seam.h"
#include "support/files.h"

namespace schedtest {

// The record comes from calloc because TaskDeleter gives it back with free.
Task NewTask() {
    return Task(static_cast<DRAV_SCHED_TASK *>(calloc(1, sizeof(DRAV_SCHED_TASK))));
}

std::string Base64(const std::string &text) {
    // Base64 takes 4 characters for every 3 bytes begun, plus the final null. The 8 extra cover
    // the rounding: 1 byte of text gets 9 characters of room and needs 5.
    std::vector<char> out(text.size() * 4 / 3 + 8);
    EXPECT_EQ(DRAVEncodingBase64Encode(text.data(), static_cast<int>(text.size()), out.data(),
                                       static_cast<int>(out.size()), 0, 0),
              1);
    return out.data();
}

// Characters with a meaning in regular expressions get a backslash, so that the check's text
// matches literally: "(p)" becomes "\(p\)".
std::string Invalid(const std::string &check) {
    std::string escaped;
    for (char c : check) {
        if (strchr("()*.[]\\+?{}|^$", c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return ".*:[0-9]+ Invaild Argument \\(" + escaped + "\\)=\\[0\\]";
}

// The zone is set first, as mktime reads the local time in it, and it stays set afterwards.
// "1970-01-02 00:00" in UTC writes 86400.
void SetNow(const char *szZone, const char *szLocal) {
    setenv("TZ", szZone, 1);
    tzset();
    struct tm tm = {};
    ASSERT_NE(strptime(szLocal, "%Y-%m-%d %H:%M", &tm), nullptr) << szLocal;
    // With the 0 of the cleared struct, mktime would take a summer noon for standard time and be
    // an hour off; -1 lets it find out from the zone.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    testsupport::MakeDirs(qlibc::platform::kMachineFixtureDir);
    testsupport::WriteFile(std::string(qlibc::platform::kMachineFixtureDir) + "/now",
                           std::to_string(static_cast<long long>(t)) + "\n");
}

}  // namespace schedtest

namespace schedtest {

// The id stays -1 until the test sets another, and WriteTaskFile names sections by it, so tasks
// for one file need ids of their own. The command must fit the record's field, as strcpy checks no
// length.
Task DailyTask(unsigned long hour, unsigned long min, const char *szCmd) {
    Task t = NewTask();
    t->backend = -2;
    t->id = -1;
    t->state = DRAV_SCHED_STATE_ENABLED;
    t->type = DRAV_SCHED_TYPE_DAILY;
    t->runHour = hour;
    t->runMin = min;
    strcpy(t->szWeek, "1111111");
    strcpy(t->szCmd, szCmd);
    return t;
}

void WriteTaskFile(const std::string &path, const std::vector<const DRAV_SCHED_TASK *> &tasks) {
    // Emptying the file first drops the sections of an earlier call, since the loop only adds.
    testsupport::WriteFile(path, "");
    for (const DRAV_SCHED_TASK *t : tasks) {
        QLIBSZHASH *h = QLIBCSzHashAlloc(512);
        ASSERT_EQ(DRAVSchedTaskToHash(&h, t), 0);
        ASSERT_EQ(QLIBCFileAddSection(path.c_str(), std::to_string(t->id).c_str(), h, nullptr), 1);
        QLIBCSzHashFree(h);
    }
}

std::vector<long> StoredIds(const std::string &path) {
    std::vector<long> ids;
    QLIBSZLIST *sections = QLIBCSzListAlloc(512);
    EXPECT_GE(QLIBCFileEnumSection(path.c_str(), &sections), 0) << path;
    for (int i = 0; sections != nullptr && i < sections->nItem; ++i) {
        QLIBSZHASH *h = QLIBCSzHashAlloc(512);
        const char *name = QLIBCSzListGet(sections, i);
        EXPECT_GT(QLIBCFileGetSection(path.c_str(), name, &h), 0) << name;
        Task t = NewTask();
        EXPECT_EQ(DRAVSchedTaskFromHash(t.get(), h), 0) << path << " [" << name << "]";
        // The section's name must be the id stored inside it, as WriteTaskFile writes it.
        EXPECT_EQ(std::to_string(t->id), name);
        ids.push_back(t->id);
        QLIBCSzHashFree(h);
    }
    if (sections != nullptr) QLIBCSzListFree(sections);
    return ids;
}

DRAV_SCHED_BACKEND GeneralBackend() {
    DRAV_SCHED_BACKEND b{};
    b.id = -2;
    EXPECT_EQ(dravschedule_init("dravschedule", &b), 0);
    return b;
}

StandInCron::StandInCron() : recorder_("/var/run/crond.pid", "/tmp/hups", {SIGHUP}) {}

StandInCron::~StandInCron() = default;

// The recorder listens for SIGHUP alone, so the length of its list is the count.
size_t StandInCron::Hups() const {
    return recorder_.Signals().size();
}

}  // namespace schedtest
