#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "share/ea/ea_copy_internal.h"

using drav::ea::kPathMax;

bool drav::ea::IsSideFile(const char *szPath) {
    std::string eaDir = EADirOf(szPath);
    struct stat st;
    if (!eaDir.empty() && (lstat(eaDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return false;
    return lstat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

int EACopyPrepareEADir(int type, const char *szDst, char *szOut, int cbOut) {
    char dir[kPathMax];
    if (DRAVEADirPathGet(type, szDst, dir, sizeof(dir)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDst);
        return -1;
    }
    // A link as the "@eaDir" goes before anything is removed or made below it:
    // nothing outside the tree is ever emptied through it.
    std::string eaDir = drav::ea::EADirOf(dir);
    if (drav::ea::IsLink(eaDir.c_str()) && unlink(eaDir.c_str()) != 0)
        return QLIBC_FAIL(DRAV_E_MKDIR);
    struct stat st;
    if (lstat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (type == DRAV_EA_PATH_DIR) {
            if (QLIBCExec("/bin/rm", "-rf", dir, nullptr, nullptr) < 0) {
                QLIBC_LOG(LOG_ERR, "Failed to rm -rf %s.\n", dir);
                return -1;
            }
            if (DRAVEAMkdir(0, dir) != 0) return -1;
        }
    } else if (DRAVEAMkdir(type == DRAV_EA_PATH_DIR, dir) != 0) {
        // A link at the directory's place is replaced by the directory itself.
        return -1;
    }
    return drav::ea::Give(dir, szOut, cbOut);
}

int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove) {
    char from[kPathMax], to[kPathMax], eaDir[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szSrc, szStream, from, sizeof(from)) != 0 ||
        DRAVEAPathGet(DRAV_EA_PATH_FILE, szDst, szStream, to, sizeof(to)) != 0)
        return -1;
    if (EACopyPrepareEADir(DRAV_EA_PATH_FILE, szDst, eaDir, sizeof(eaDir)) != 0) return -1;
    // Without a stream there is nothing to carry, and no child runs for it; a
    // link in a stream's place is no stream.
    if (!drav::ea::IsSideFile(from)) return 0;
    // The copy runs as root: a link at the destination's place is removed, so
    // that nothing is written through it.
    drav::ea::DropLink(to);
    int rc = QLIBCExec("/bin/cp", "-f", from, to, nullptr);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, QLIBC_ERR_STATE_FMT "Failed to cp -f %s %s. %m", QLIBC_ERR_STATE_ARGS,
                  from, to);
        return -1;
    }
    // A stream whose copy failed stays at the source: a move never loses it.
    if (blMove && rc == 0 && unlink(from) != 0 && errno != ENOENT) return QLIBC_FAIL(QLIBC_E_CHILD);
    return 0;
}
