/*
 * Fills a caller's string hash from a task by walking the parameter table that BuildParmTable lays
 * over it. Each stored row becomes text through its enum list, its converter or its raw string,
 * and is set under the row's key. The command is then read back from the hash and replaced by its
 * Base64 form. Newlines in the finished values are blanked last.
 */
#include <cstring>

#include "core/cxx/owners.h"
#include "scheduler/scheduler_internal.h"

namespace {

constexpr int kScratch = 4095;
constexpr int kEncoded = 32768;

// No value of a task's hash holds a newline (task files are line-based).
void BlankNewlines(QLIBSZHASH *pHash) {
    for (int i = 0; i < pHash->nSlot; ++i) {
        QLIBSZHASHSLOT &slot = pHash->slot[i];
        if (slot.key == nullptr || slot.value == nullptr) continue;
        for (char *p = slot.value; (p = strchr(p, '\n')) != nullptr; ++p) *p = ' ';
    }
}

}  // namespace

int DRAVSchedTaskToHash(QLIBSZHASH **ppHash, const DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(ppHash != nullptr, "((void *)0) != ppHash") ||
        !QLIBC_CHECK_ARG(*ppHash != nullptr, "((void *)0) != *ppHash") ||
        !QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask"))
        return -1;
    // Emptied before anything can fail further down, so a later -1 leaves the hash without its old
    // entries and perhaps with only some of the new ones.
    QLIBCSzHashRemoveAll(*ppHash);
    // The table only reads the task here.
    drav::sched::ParmTable table =
        drav::sched::BuildParmTable(const_cast<DRAV_SCHED_TASK *>(pTask));
    char scratch[kScratch];
    for (int i = 0; i < drav::sched::kParmCount; ++i) {
        const DRAV_SCHED_PARM &p = table[i];
        if (p.bStore != 1) continue;
        const char *szText;
        if (p.pEnumList != nullptr) {
            szText = DRAVSchedEnumToName(p.pEnumList, *static_cast<const int *>(p.pValue));
            if (szText == nullptr) continue;  // a value without a name is left out
        } else if (p.ToHashStr != nullptr) {
            if (p.ToHashStr(p.pValue, scratch, kScratch) != 0) {
                QLIBC_LOG(LOG_ERR, "parm_table[%d].ToHashStr failed.", i);
                return -1;
            }
            szText = scratch;
        } else {
            // With neither an enum list nor a converter, pValue has to point at the characters
            // themselves, not at a pointer to them.
            szText = static_cast<const char *>(p.pValue);
        }
        if (QLIBCSzHashSetValue(ppHash, p.szKey, szText) < 0) {
            QLIBC_LOG(LOG_ERR, "Set hash value failed. key:[%s], val:[%s]. " QLIBC_ERR_STATE_FMT,
                      p.szKey, szText, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    // Taken from the hash rather than the task, so the table needs a stored row with the key
    // "cmd"; without one the whole call fails.
    const char *szCmd = QLIBCSzHashGetValue(*ppHash, "cmd");
    if (szCmd == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to get cmd in hash");
        return -1;
    }
    qlibc::MallocPtr<char> encoded(static_cast<char *>(malloc(kEncoded)));
    if (encoded == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (DRAVEncodingBase64Encode(szCmd, static_cast<int>(strlen(szCmd)), encoded.get(), kEncoded, 0,
                                 0) != 1) {
        QLIBC_LOG(LOG_ERR, "Base64 encoding failed. [%s] " QLIBC_ERR_STATE_FMT, szCmd,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (QLIBCSzHashSetValue(ppHash, "cmd", encoded.get()) < 0) {
        QLIBC_LOG(LOG_ERR, "set hash failed. key:[cmd], val:[%s] " QLIBC_ERR_STATE_FMT,
                  encoded.get(), QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // Has to follow the encoding: a newline in the command is by then held inside the Base64 text,
    // while one left in another value becomes a space.
    BlankNewlines(*ppHash);
    return 0;
}
