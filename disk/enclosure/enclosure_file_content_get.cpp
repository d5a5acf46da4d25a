#include <cstdio>
#include <cstring>

#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/small_file.h"
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureFileContentGet(const char *szPath, char *szBuf, int cbBuf) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") ||
        !QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf"))
        return -1;
    // At most the buffer's room of the first line: the attributes are short,
    // and the model texts are recognised by their beginnings.
    std::string line;
    if (qlibc::FirstLine(szPath, &line, static_cast<size_t>(cbBuf) - 1) ==
        qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_ERR, "Unable to retrieve file %s", szPath);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    line.resize(strlen(line.c_str()));  // up to a NUL, as the text is read
    while (!line.empty() && strchr(" \t\r\n", line.back()) != nullptr) line.pop_back();
    (void)qlibc::CopyCut(szBuf, cbBuf, line);  // it fits: at most cbBuf - 1 bytes
    return 0;
}
