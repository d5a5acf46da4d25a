#include <string>
#include <string_view>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/cxx/text.h"

int QLIBCProcIsRunning(const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName")) return 0;
    std::string listing;
    int status = 0;
    if (!qlibc::proc::CaptureOutput({"/bin/ps", "-I"}, &listing, &status)) return 0;
    for (std::string_view line : qlibc::Lines(listing))
        if (line.find(szName) != std::string_view::npos &&
            line.find("grep") == std::string_view::npos)
            return 1;
    return 0;
}
