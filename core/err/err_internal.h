#pragma once

#include <cstdio>

namespace qlibc::err {

// The process-wide error state: the last failure only; success never clears it.
struct State {
    int code;
    const char *szFile;
    int line;
};
extern State g_state;

// Opens the log file the caller names for appending ("a+"), or emptied
// ("w") with truncate; a missing one is made. A log whose way passes a
// folder that every account can write (/tmp) is opened only as root's own
// file there, through its checked folder: whatever an account left at the
// name is taken back (never followed), and a folder of root's there is no
// log. The stream, or NULL with errno.
FILE *OpenLog(const char *szPath, bool truncate);

}  // namespace qlibc::err
