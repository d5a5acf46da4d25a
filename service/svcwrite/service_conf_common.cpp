/*
 * Keeps safety copies of service configuration around a change: back up first, then either restore
 * the copies or remove them. The three entry points share Items, which maps a request's flags to
 * live paths and their copies, and Transfer and Remove, which run cp, mv and rm as child
 * processes. Copy names hold the process id, so all three steps must run in the same process to
 * find the same copies.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "service/service_errors.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

struct Item {
    std::string live;
    std::string copy;
};

// The configuration a request's change touches, in their order, each with the
// name of its copy; false for a request that names none.
bool Items(const DRAV_SERVICE_CONF_SET_ARG *pReq, std::vector<Item> *pItems, bool all) {
    // At least one of the low four work flags must be set, and flag 4 also needs a folder bit:
    // workFlags 4 with dirBits 0 is refused.
    if (pReq == nullptr || (pReq->workFlags & 0xF) == 0 ||
        ((pReq->workFlags & 4) && (pReq->dirBits & 3) == 0)) {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Bad Parameters!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return false;
    }
    // For process 812 the copy of /etc/firewall is /etc/firewall.tmp.812, beside the live file.
    const std::string suffix = ".tmp." + std::to_string(getpid());
    auto add = [&](bool selected, const char *szLive) {
        if (selected || all) pItems->push_back({szLive, szLive + suffix});
    };
    add((pReq->workFlags & 4) && pReq->dirBits == 1, drav::svcconf::kSystemDir);
    add((pReq->workFlags & 4) && pReq->dirBits == 2, drav::svcconf::kPackageDir);
    add(pReq->workFlags & 1, "/etc/firewall");
    add(pReq->workFlags & 2, "/etc/portforward/rule.conf");
    return true;
}

// The tool ran and ended well: a copy that stopped half-way must never count
// as a safety copy.
bool Tool(const char *szTool, const char *szWrites, const char *szFlag, const char *szA,
          const char *szB) {
    int status = 0;
    // The words end at the first one not given, as an argument vector would.
    qlibc::proc::Args args;
    // Remove gives no second path, so its words are just /bin/rm, -rf and the path.
    for (const char *word : {szTool, szFlag, szA, szB}) {
        if (word == nullptr) break;
        args.emplace_back(word);
    }
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = szWrites;
    const bool ran = qlibc::proc::Run(szTool, args, plan, &status);
    return qlibc::proc::Succeeded(ran, status);
}

bool Remove(const std::string &path) {
    if (path.empty()) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return false;
    }
    struct stat st;
    // lstat looks at the entry itself: a missing path or a symbolic link counts as done, with
    // nothing removed.
    if (lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) return true;
    if (!Tool("/bin/rm", "rm", "-rf", path.c_str(), nullptr)) {
        QLIBC_ERR(QLIBC_E_CHILD);
        QLIBC_LOG(LOG_ERR, "Failed to rm -rf %s" QLIBC_ERR_STATE_FMT, path.c_str(),
                  QLIBC_ERR_STATE_ARGS);
        return false;
    }
    return true;
}

// One copy (cp -rf) or move (mv -f) of src over dst.
bool Transfer(const std::string &from, const std::string &to, bool move) {
    std::string src(from), dst(to);
    if (QLIBCStrTrimSpace(src.data(), src.data()) < 0 ||
        QLIBCStrTrimSpace(dst.data(), dst.data()) < 0) {
        QLIBC_LOG(LOG_ERR, "QLIBCStrTrimSpace() failed!" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return false;
    }
    // The trim works in place and moves the NUL, but not the length the string keeps; without
    // this, empty() and back() would look at stale characters.
    src.resize(strlen(src.c_str()));
    dst.resize(strlen(dst.c_str()));
    if (src.empty() || dst.empty()) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return false;
    }
    struct stat st;
    if (stat(src.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        QLIBC_ERR(drav::service::kErrNoSource);
        QLIBC_LOG(LOG_ERR, "Source path is not valid (src path: %s)" QLIBC_ERR_STATE_FMT,
                  src.c_str(), QLIBC_ERR_STATE_ARGS);
        return false;
    }
    if (S_ISREG(st.st_mode) && dst.back() == '/') {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "source/target must both be folder or file" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return false;
    }
    // The target has to go first: cp or mv of a folder onto an existing folder would put it inside
    // that folder instead of replacing it.
    if (!Remove(dst)) return false;
    if (!Tool(move ? "/bin/mv" : "/bin/cp", move ? "mv" : "cp", move ? "-f" : "-rf", src.c_str(),
              dst.c_str())) {
        QLIBC_ERR(QLIBC_E_CHILD);
        if (move)
            QLIBC_LOG(LOG_ERR, "Failed to mv -f %s %s" QLIBC_ERR_STATE_FMT, src.c_str(),
                      dst.c_str(), QLIBC_ERR_STATE_ARGS);
        else
            QLIBC_LOG(LOG_ERR, "Failed to cp -rf %s %s" QLIBC_ERR_STATE_FMT, src.c_str(),
                      dst.c_str(), QLIBC_ERR_STATE_ARGS);
        return false;
    }
    return true;
}

}  // namespace

int DRAVServiceConfBackup(const DRAV_SERVICE_CONF_SET_ARG *pReq) {
    std::vector<Item> items;
    if (!Items(pReq, &items, false)) return -1;
    for (const Item &item : items) {
        // A live path that does not exist fails here too, and with it the whole backup.
        if (Transfer(item.live, item.copy, false)) continue;
        // Lists all the items, not just the requested ones, so no copy under this process's suffix
        // outlives a failed backup.
        std::vector<Item> every;
        (void)Items(pReq, &every, true);
        for (const Item &other : every) (void)Remove(other.copy);
        return -1;
    }
    return 0;
}

int DRAVServiceConfRestore(const DRAV_SERVICE_CONF_SET_ARG *pReq) {
    std::vector<Item> items;
    if (!Items(pReq, &items, false)) return -1;
    // The move uses up the copy, so a second restore finds no source and fails. Items restored
    // before a failure stay restored.
    for (const Item &item : items)
        if (!Transfer(item.copy, item.live, true)) return -1;
    return 0;
}

int DRAVServiceConfBackupRemove(const DRAV_SERVICE_CONF_SET_ARG *pReq) {
    std::vector<Item> items;
    if (!Items(pReq, &items, false)) return -1;
    bool ok = true;
    // Remove stands left of && so that the remaining copies are still tried after one has failed.
    for (const Item &item : items) ok = Remove(item.copy) && ok;
    return ok ? 0 : -1;
}
