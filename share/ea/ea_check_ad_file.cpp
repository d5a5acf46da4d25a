/*
 * Tells whether a path is an AppleDouble file with its main file beside it: 0 if so, -2 for a name
 * without "._", -3 when the magic cannot be read or differs, -4 when the main file is not found.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "share/ea/ea_internal.h"
#include "share/ea/eas_internal.h"

int DRAVEACheckADFile(const char *szPath) {
    if (szPath == nullptr || *szPath == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path(szPath);
    std::string dir(drav::ea::DirPart(path));
    std::string name(drav::ea::LastPart(path));
    if (!name.starts_with("._")) return -2;
    // A share user's file: neither a link nor a pipe planted at its name is read.
    qlibc::Fd fd(drav::ea::OpenSideFile(szPath, O_RDONLY, 0, true));
    unsigned char magic[4];
    if (!fd.Ok() || !qlibc::ReadExactly(fd.Get(), magic, sizeof(magic))) return -3;
    if (drav::eas::Get32(magic) != drav::eas::kMagic) return -3;
    // A bare "._" leaves an empty name, and the lstat below could then find the directory itself.
    if (name.size() == 2) return -4;
    struct stat st;
    if (lstat((dir + name.substr(2)).c_str(), &st) != 0) return -4;
    return 0;
}
