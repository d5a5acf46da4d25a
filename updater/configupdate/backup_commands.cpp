/*
 * Turns a backup task's name into the command line kept for it and reads the schedule id from the
 * task's section. Command escapes the name and then leaves the formatting to OldCommand, so the
 * two forms differ in the name alone.
 */
#include <cstdio>
#include <cstdlib>

#include "core/qlibc.h"
#include "updater/configupdate/backup_internal.h"

namespace updt::backup {

std::string OldCommand(const char *szFormat, const char *szProgram, const char *szTask) {
    // The whole command, however long the name: a cut one would name another task.
    const int n = snprintf(nullptr, 0, szFormat, szProgram, szTask);
    if (n < 0) return "";
    // One byte more than the measured length, for the zero that snprintf writes; pop_back takes it
    // off again.
    std::string cmd(static_cast<size_t>(n) + 1, '\0');
    (void)snprintf(cmd.data(), cmd.size(), szFormat, szProgram, szTask);
    cmd.pop_back();
    return cmd;
}

std::string Command(const char *szFormat, const char *szProgram, const char *szTask) {
    std::string name;
    for (const char *p = szTask; *p != '\0'; ++p) {
        // A task named a$b becomes a\$b, which the shell reads back as a$b instead of expanding a
        // variable.
        if (*p == '"' || *p == '$' || *p == '`' || *p == '\\') name.push_back('\\');
        name.push_back(*p);
    }
    return OldCommand(szFormat, szProgram, name.c_str());
}

long StoredScheduleId(const char *szFile, const char *szSection, bool *hasId) {
    char value[1024] = {0};
    const bool has =
        QLIBCFileGetSectionValue(szFile, szSection, "schedule_id", value, sizeof value) == 0;
    if (hasId != nullptr) *hasId = has;
    return has ? strtol(value, nullptr, 10) : 0;
}

}  // namespace updt::backup
