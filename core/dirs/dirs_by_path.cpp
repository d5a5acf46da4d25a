/*
 * Copies a file or makes directories given whole paths, by way of the calls that work from open
 * directories.
 */
#include <fcntl.h>

#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"

namespace qlibc::dirs {

bool CopyFilePath(std::string_view srcPath, std::string_view dstPath, const CopyKeep &keep) {
    Place from, to;
    return PlaceOf(srcPath, &from) && PlaceOf(dstPath, &to) &&
           CopyFileAt(from.dir.Get(), from.name.c_str(), to.dir.Get(), to.name.c_str(), keep);
}

bool MakeDirs(std::string_view path) {
    const Make make{.mode = 0777, .umasked = true};
    // A relative path such as "a/b" starts at the working directory, through AT_FDCWD.
    const Fd dir(path.starts_with('/') ? OpenPath(path, &make) : OpenBelow(AT_FDCWD, path, &make));
    return dir.Ok();
}

}  // namespace qlibc::dirs
