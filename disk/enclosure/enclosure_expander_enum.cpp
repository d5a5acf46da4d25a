/*
 * Lists the SAS expanders known to sysfs by globbing their class directory and pushing each
 * entry's name, with the directory prefix cut off, onto the caller's list.
 */
#include <cstring>
#include <string>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureExpanderEnum(QLIBSZLIST **ppList) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    qlibc::Glob g;
    std::string pattern = std::string(kExpanderDir) + "*";
    int rc = g.Run(pattern.c_str());
    // No expander at all is a success that adds nothing.
    if (rc == GLOB_NOMATCH) return 0;
    if (rc != 0) return QLIBC_FAIL(QLIBC_E_READ);
    const size_t prefix = strlen(kExpanderDir);
    for (size_t i = 0; i < g.Count(); i++) {
        if (strlen(g.Path(i)) <= prefix) continue;
        if (QLIBCSzListPush(ppList, g.Path(i) + prefix) < 0) return -1;
    }
    return 0;
}
