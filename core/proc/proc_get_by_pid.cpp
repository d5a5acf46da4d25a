/*
 * Builds a process record from /proc/<pid>/status. The file is read into a line list, the five
 * labelled lines are looked up in it, and their values are parsed into a zeroed record. The record
 * is handed over only when every field was read; on failure the caller's pointer stays as it was.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"

namespace {

// The line of the status file that carries the label, wherever it stands:
// kernels differ in which lines come first.
const char *FindLabel(const QLIBSZLIST *pList, const char *szLabel) {
    size_t len = strlen(szLabel);
    // The line returned still belongs to the list, so it is valid only while the list lives and is
    // unchanged.
    for (int i = 0; i < pList->nItem; ++i) {
        const char *line = QLIBCSzListGet(pList, i);
        // The prefix test comes first: it proves that line[len] lies within the string. The colon
        // and tab then demand the whole label, so "Uid" matches "Uid:\t0" but not "Uidx:\t0".
        if (line != nullptr && std::string_view(line).starts_with(szLabel) && line[len] == ':' &&
            line[len + 1] == '\t')
            return line;
    }
    return nullptr;
}

// The result is false in every case, so Parse can return it directly.
bool ParseFailed(const char *szLabel, const char *line) {
    const std::string text(qlibc::WithoutNewline(line));
    const char *file = QLIBCErrGetFile();
    QLIBC_LOG(LOG_ERR, "Fail to parse %s from %s[0x%04X %s:%d]", szLabel, text.c_str(),
              QLIBCErrGet(), file != nullptr ? file : "", QLIBCErrGetLine());
    return QLIBC_FAIL_AS(QLIBC_E_SYSCALL, false);
}

bool Parse(const QLIBSZLIST *pList, QLIBPROCINFO *pInfo) {
    static const char *const kLabels[] = {"Name", "State", "PPid", "Uid", "Gid"};
    // Filled in the order of kLabels; the indexes 0 to 4 below rely on it.
    const char *lines[5];
    for (int i = 0; i < 5; ++i) {
        lines[i] = FindLabel(pList, kLabels[i]);
        if (lines[i] == nullptr) return QLIBC_FAIL_AS(QLIBC_E_SYSCALL, false);
    }
    // The whole name, blanks included, cut to the record's 15 bytes.
    const char *name = lines[0] + strlen("Name:\t");
    qlibc::CopyCut(pInfo->name, qlibc::WithoutNewline(name));
    if (sscanf(lines[1], "State:\t%c", &pInfo->state) != 1) return ParseFailed("State", lines[1]);
    if (sscanf(lines[2], "PPid:\t%d", &pInfo->ppid) != 1) return ParseFailed("PPid", lines[2]);
    // Fields read with %*d are skipped and not counted, hence 2: "Uid:\t1000\t0\t0\t0" gives uid
    // 1000 and euid 0.
    if (sscanf(lines[3], "Uid:\t%d\t%d\t%*d\t%*d", &pInfo->uid, &pInfo->euid) != 2)
        return ParseFailed("Uid", lines[3]);
    if (sscanf(lines[4], "Gid:\t%d\t%d\t%*d\t%*d", &pInfo->gid, &pInfo->egid) != 2)
        return ParseFailed("Gid", lines[4]);
    return true;
}

}  // namespace

int QLIBCProcGetByPid(int pid, QLIBPROCINFO **ppInfo) {
    if (!QLIBC_CHECK_ARG(0 < pid, "0 < pid") ||
        !QLIBC_CHECK_ARG(nullptr != ppInfo, "((void *)0) != ppInfo"))
        return -1;
    // Allocated with calloc because the caller later releases the record through
    // QLIBCProcInfoFree, which uses free.
    qlibc::ProcInfoPtr info(static_cast<QLIBPROCINFO *>(calloc(1, sizeof(QLIBPROCINFO))));
    if (!info) return QLIBC_FAIL(QLIBC_E_NOMEM);
    info->pid = pid;
    char szPath[4096];
    snprintf(szPath, sizeof(szPath), "/proc/%d/status", pid);
    qlibc::SzListPtr lines(QLIBCSzListAlloc(512));
    if (!lines) return -1;
    int read = QLIBCFileReadLines(szPath, qlibc::InOut(lines));  // the list may move as it grows
    if (read != 0 || !Parse(lines.get(), info.get())) return -1;
    *ppInfo = info.release();
    return 0;
}
