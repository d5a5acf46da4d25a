#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

int DRAVFSProgressDevNameGet(const char *szDevPath, char *szName, int cbName) {
    if (szDevPath == nullptr || szName == nullptr || cbName <= 0) return -1;
    // A device under "/dev/" keeps its inner '/' as '.'; any other name gives
    // the text after its last '/'.
    const std::string_view path = szDevPath;
    const std::string_view rest =
        path.starts_with("/dev/") ? path.substr(5) : qlibc::CutLast(path).name;
    int i = 0;
    for (; static_cast<size_t>(i) < rest.size() && i < cbName - 1; ++i)
        szName[i] = rest[i] == '/' ? '.' : rest[i];
    szName[i] = '\0';
    return 0;
}
