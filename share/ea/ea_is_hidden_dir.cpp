/*
 * Tells whether a name is one of the hidden directories, whatever its case.
 */
#include <strings.h>

#include "share/ea/ea_internal.h"

int DRAVEAIsHiddenDir(const char *szPath) {
    if (szPath == nullptr) return -1;
    std::string name = szPath;
    // Only an absolute path is cut to its last component: "a/@eaDir" is judged whole and gives 0.
    if (name[0] == '/') name = std::string(drav::ea::LastPart(drav::ea::WithoutSlash(szPath)));
    if (name.empty() || (name[0] != '@' && name[0] != '.')) return 0;
    for (const char *hidden : drav::ea::kHiddenDirs)
        if (strcasecmp(name.c_str(), hidden) == 0) return 1;
    return 0;
}
