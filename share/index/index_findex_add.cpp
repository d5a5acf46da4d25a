#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/io.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "drav/share_owners.h"
#include "share/index/index_internal.h"

namespace {

constexpr int kFailures = 16;

// One path with the share that holds it.
struct Located {
    std::string path, relative;
    drav::SharePtr share;
    bool inBin = false;
};

// The path canonical, valid, in a share whose file index is on; false with the
// code recorded.
bool Locate(const char *szPath, Located *pOut) {
    qlibc::MallocPtr<char> canon(FIndexPathCanonicalGet(szPath));
    if (!canon || FIndexPathIsValid(canon.get()) != 1) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return false;
    }
    DRAVSHARE *pShare = nullptr;
    const int rc = DRAVShareGetByAttrStr(canon.get(), DRAV_SHARE_ATTR_PATH, &pShare);
    pOut->share.reset(pShare);
    if (rc != 0) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return false;
    }
    if ((pOut->share->status & DRAV_SHARE_FILEINDEX) == 0) {
        QLIBC_ERR(DRAV_E_INDEX_OFF);
        return false;
    }
    pOut->path = canon.get();
    std::string_view rest(pOut->path);
    rest.remove_prefix(std::min(rest.size(), strlen(pOut->share->szPath)));
    if (rest.starts_with('/')) rest.remove_prefix(1);
    pOut->relative = rest;
    pOut->inBin = FIndexPathInRecycle(pOut->share->szPath, pOut->path.c_str()) == 1;
    return true;
}

std::string LineOf(int operation, const std::string &path, const std::string &second) {
    switch (operation) {
        case 1:
            return "a:" + path + "\n";
        case 2:
            return "d:" + path + "\n";
        case 3:
            return "A:" + path + "\n";
        case 4:
            return "N:" + path + ":" + second + "\n";
        case 5:
            return "U:" + path + "\n";
        case 6:
            return "D:" + path + "\n";
        case 8:
            return "R:\n";
        default:
            return {};
    }
}

// The queue opened for appending, made when missing; -1 to stop. It lies in
// the share's side-file folder (mode 0777): the folder is entered without
// following a link and the queue opened in it without following one, a link
// planted at its name unlinked, so that no line goes where a link leads.
int QueueOpen(const char *szQueue) {
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenParent(szQueue, &place)) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s (%s).", szQueue, strerror(errno));
        return -1;
    }
    constexpr int kFlags = O_RDWR | O_APPEND | O_DSYNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int failures = 0; failures < kFailures;) {
        qlibc::Fd fd(openat(place.dir.Get(), place.name.c_str(), kFlags));
        if (fd.Ok()) {
            struct stat st;
            // A hard link planted there would carry the lines into another file.
            if (fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
                return fd.Release();
            QLIBC_LOG(LOG_ERR, "Failed to open %s (not a regular file).", szQueue);
            return -1;
        }
        if (errno == ELOOP) {
            // A link planted at the queue's name: removed, the queue made anew.
            (void)unlinkat(place.dir.Get(), place.name.c_str(), 0);
            ++failures;
            continue;
        }
        if (errno == ENOENT) {
            fd.Reset(openat(place.dir.Get(), place.name.c_str(), kFlags | O_CREAT | O_EXCL, 0777));
            if (fd.Ok()) return fd.Release();
            if (errno == EEXIST) continue;  // another writer made it: open that one
            QLIBC_LOG(LOG_ERR, "Failed to open %s (%s).", szQueue, strerror(errno));
        } else if (errno != EACCES) {
            return -1;
        }
        if (++failures < kFailures) (void)qlibc::platform::Machine().wait(-1, 1);
    }
    return -1;
}

void Append(const char *szQueue, const std::string &line) {
    qlibc::Fd fd(QueueOpen(szQueue));
    if (!fd.Ok()) return;
    auto held = qlibc::FlockGuard::Within(fd.Get(), LOCK_EX, -1);
    if (!held.Held()) {
        QLIBC_LOG(LOG_ERR, "Failed to lock file. (%s)", strerror(errno));
        return;
    }
    if (!line.empty() && !qlibc::WriteAll(fd.Get(), line.data(), line.size()))
        QLIBC_LOG(LOG_ERR, "Failed to write data. (%s)", strerror(errno));
    if (held.Unlock() != 0) QLIBC_LOG(LOG_ERR, "Failed to unlock file. (%s)", strerror(errno));
}

}  // namespace

void IndexFIndexAdd(const char *szPath, const char *szSecondPath, int operation) {
    if (IndexIsFileIndexSupported() != 1) {
        QLIBC_ERR(DRAV_E_INDEX_UNSUPPORTED);
        return;
    }
    if (szPath == nullptr || (operation == 4 && szSecondPath == nullptr) || operation < 1 ||
        operation > 8) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return;
    }
    if (!drav::index::PathsFitALine(szPath, operation == 4 ? szSecondPath : nullptr)) return;
    Located now;
    if (!Locate(szPath, &now)) return;
    Located *pShareOf = &now;
    std::string line;
    if (operation == 4) {
        Located before;
        if (!Locate(szSecondPath, &before)) return;
        if (now.inBin && before.inBin) {
            QLIBC_ERR(QLIBC_E_PARAM);
            return;
        }
        if (now.inBin) {
            line = LineOf(6, before.relative, "");
            now.share = std::move(before.share);  // the old path's share
        } else if (before.inBin) {
            line = LineOf(3, now.relative, "");
        } else {
            line = LineOf(4, now.relative, before.relative);
        }
    } else {
        if (now.inBin) {
            QLIBC_ERR(QLIBC_E_PARAM);
            return;
        }
        line = LineOf(operation, now.relative, "");
    }
    char szQueue[4096] = {};
    if (DRAVShareFIndexQueuePathGet(pShareOf->share->szName, szQueue, sizeof(szQueue)) < 0 ||
        szQueue[0] == '\0')
        return;
    if (operation == 8 &&
        (drav::index::QueuedAlready((std::string(szQueue) + ".tmp").c_str(), "R:") ||
         drav::index::QueuedAlready(szQueue, "R:")))
        return;
    Append(szQueue, line);
}
