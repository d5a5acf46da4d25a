/*
 * Lists folders and reads an entry's identity, so that a test can compare them before and after an
 * operation. Failures are recorded as non-fatal gtest failures and the caller still gets a value
 * back.
 */
#include "support/dir_state.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace testsupport {

std::vector<std::string> DirNames(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        ADD_FAILURE() << "cannot list " << dir;
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> NamesWith(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> names;
    for (const std::string &name : DirNames(dir))
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    return names;
}

FileId StatFile(const std::string &path) {
    struct stat st {};
    // lstat describes a symbolic link itself, not its target.
    if (lstat(path.c_str(), &st) != 0) ADD_FAILURE() << "cannot stat " << path;
    return {st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

}  // namespace testsupport
