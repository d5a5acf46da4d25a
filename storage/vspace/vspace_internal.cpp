#include "storage/vspace/vspace_internal.h"

namespace drav::vspace {

bool SplitLine(std::string_view line, std::string *pKey, std::string *pEntry) {
    size_t eq = line.find("=\"");
    if (eq == std::string_view::npos) return false;
    size_t end = line.rfind('"');
    if (end <= eq + 1) return false;
    pKey->assign(line.substr(0, eq));
    pEntry->assign(line.substr(eq + 2, end - eq - 2));
    return true;
}

}  // namespace drav::vspace
