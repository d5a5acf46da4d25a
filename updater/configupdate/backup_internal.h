// What the backup steps share: the backup kinds with their files, programs and
// command formats, and the command of one task.
#pragma once

#include <string>

namespace updt::backup {

struct Kind {
    const char *file;
    const char *program;
    const char *format;  // of the program and the task name
    const char *app;
    const char *action;
};

// Local, network, S3, local LUN and network LUN, by their numbers.
inline constexpr Kind kKinds[] = {
    {"/etc/dravlocalbkp.conf", "/usr/drav/bin/dravlocalbkp", "%s -a \"%s\"",
     "DRAV.WDK.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
    {"/etc/dravnetbkp.conf", "/usr/drav/bin/dravnetbkp", "%s -a \"%s\"",
     "DRAV.WDK.BackupApp.NetBackup", "#netbackup:netbkp_subject#"},
    {"/etc/dravnetbkps3.conf", "/usr/drav/bin/dravnetbkps3", "%s --s3add \"%s\"",
     "DRAV.WDK.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#"},
    {"/usr/drav/etc/lunbkp/lunbkptask.conf", "/usr/drav/bin/dravlunbkp", "%s --eq \"%s\"",
     "DRAV.WDK.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
    {"/usr/drav/etc/lunbkp/lunbkptask.conf", "/usr/drav/bin/dravlunbkp", "%s --eq \"%s\"",
     "DRAV.WDK.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};
inline constexpr int kKindCount = 5;
inline constexpr int kLocalLun = 3;

// The format applied to the program and the task name as older releases wrote
// it in the crontab, the name as it is: what the crontab is searched for.
std::string OldCommand(const char *szFormat, const char *szProgram, const char *szTask);
// The command that a shell gives the name as one argument: '"', '$', '`' and
// '\' of the name escaped inside the format's double quotes.
std::string Command(const char *szFormat, const char *szProgram, const char *szTask);

// The section's "schedule_id": the value, 0 when it is absent or not a number
// (hasId false when absent).
long StoredScheduleId(const char *szFile, const char *szSection, bool *hasId = nullptr);

}  // namespace updt::backup
