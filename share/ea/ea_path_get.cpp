#include <cerrno>
#include <cstring>

#include "share/ea/ea_internal.h"

namespace {

constexpr size_t kNameMax = 242;
constexpr char kCheckChars[] =
    "1234567890abcdefghijklmnopqrstuvwxyz"
    "-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof(kCheckChars) - 1 == 60);

// A long name cut to 242 bytes, its last kept byte (before a short
// extension) a check character of the cut part so that long names rarely meet.
std::string CutName(std::string_view name) {
    if (name.size() <= kNameMax) return std::string(name);
    int sum = 0;
    for (size_t i = kNameMax - 1; i < name.size(); ++i) sum += static_cast<signed char>(name[i]);
    // Bytes of 0x80 and above can make the sum negative: take the remainder.
    char check = kCheckChars[((sum % 60) + 60) % 60];
    size_t dot = name.rfind('.');
    std::string_view ext;
    if (dot != std::string_view::npos && dot >= name.size() - 6) ext = name.substr(dot);
    std::string cut(name.substr(0, kNameMax - ext.size() - 1));
    cut += check;
    cut += ext;
    return cut;
}

}  // namespace

int DRAVEAPathGet(int type, const char *szPath, const char *szStream, char *szOut, int cbOut) {
    if (szPath == nullptr || szStream == nullptr || *szPath == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (szOut == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path = drav::ea::WithoutSlash(szPath);
    const bool fileForm = type == DRAV_EA_PATH_FILE;
    // The room is counted with the whole name, before any cut.
    size_t need = path.size() + strlen(szStream) + 8 + (fileForm ? 1 : 0);
    if (need + 1 > static_cast<size_t>(cbOut) || need > drav::ea::kPathMax) {
        errno = ENAMETOOLONG;
        return QLIBC_FAIL(DRAV_E_EA_NAMELEN);
    }
    std::string name;
    if (fileForm) {
        name = CutName(drav::ea::LastPart(path));
        path = std::string(drav::ea::DirPart(path)) + name;
    }
    if (DRAVEADirPathGet(type, path.c_str(), szOut, cbOut) != 0) return -1;
    std::string result(szOut);
    result += '/';
    if (fileForm) result += name + "@";
    result += szStream;
    return drav::ea::Give(result, szOut, cbOut);
}
