#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

namespace {

using DirId = std::pair<dev_t, ino_t>;

// Sums the regular files of the working directory, then of each directory
// below it. Links are followed; a directory already on the way down (a link
// back up) is not entered again, so a loop cannot recurse without end.
uint64_t SumHere(const std::string &dir, std::set<DirId> *pOnPath) {
    uint64_t total = 0;
    std::vector<std::string> subdirs;
    {
        qlibc::Glob g;
        if (g.Run("*") == 0) {
            for (size_t i = 0; i < g.Count(); ++i) {
                struct stat st;
                if (stat(g.Path(i), &st) == 0 && S_ISREG(st.st_mode))
                    total += static_cast<uint64_t>(st.st_size);
            }
        }
        if (g.Run("*", GLOB_ONLYDIR) == 0) {
            for (size_t i = 0; i < g.Count(); ++i) {
                std::string name = g.Path(i);
                if (name != "." && name != "..") subdirs.push_back(name);
            }
        }
    }
    for (const auto &name : subdirs) {
        std::string sub = dir + "/" + name;
        struct stat st;
        if (stat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        DirId id{st.st_dev, st.st_ino};
        if (!pOnPath->insert(id).second) continue;
        if (chdir(sub.c_str()) == 0) {
            total += SumHere(sub, pOnPath);
        }
        pOnPath->erase(id);
        if (chdir(dir.c_str()) != 0) break;
    }
    return total;
}

}  // namespace

uint64_t DRAVFSGetFullDirSize(const char *szDirPath) {
    if (szDirPath == nullptr || szDirPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    qlibc::Fd saved(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!saved.Ok()) {
        QLIBC_LOG_OP_SP(LOG_ERR, "DRAVFSGetFullDirSize", " Failed to get current directory");
        return 0;
    }
    struct stat st;
    if (stat(szDirPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return QLIBC_FAIL_AS(drav::storage::kErrBadDir, 0);
    }
    uint64_t total = 0;
    if (chdir(szDirPath) == 0) {
        std::set<DirId> onPath{{st.st_dev, st.st_ino}};
        total = SumHere(szDirPath, &onPath);
    }
    (void)fchdir(saved.Get());
    return total;
}
