/*
 * Reads, searches and rewrites the schedule, one kind at a time. Write lets Find load all entries
 * of the id's kind, edits that array and stores it whole. No lock is taken here, so callers must
 * hold one from the read to the store.
 */
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int ReadKind(int kind, DRAV_POWER_SCHED (&entries)[DRAV_POWER_SCHED_MAX]) {
    int n = DRAVAutoPowerConfGet(kind, DRAV_POWER_SCHED_MAX, entries);
    if (n < 0)
        QLIBC_LOG(LOG_ERR, "Get auto poweron conf failed. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
    return n;
}

// On 0 the entries, count and index are left unset, so check the result before using them.
int Find(long id, Lookup *pFound) {
    if (!Decode(id, &pFound->decoded, &pFound->kind)) return 0;
    pFound->count = ReadKind(pFound->kind, pFound->entries);
    if (pFound->count < 0) return -1;
    pFound->index = -1;
    // Stored entries carry no id; each one's is computed and compared, and the first match wins.
    for (int i = 0; i < pFound->count && pFound->index < 0; ++i)
        if (IdOf(&pFound->entries[i], pFound->kind) == id) pFound->index = i;
    return 1;
}

int Write(long id, const DRAV_SCHED_TASK *pTask) {
    Lookup found;
    int rc = Find(id, &found);
    if (rc <= 0) return rc;
    DRAV_POWER_SCHED *entries = found.entries;
    int n = found.count;
    int match = found.index;
    if (pTask == nullptr) {
        if (match < 0) return 0;
        // Closes the gap: with 4 entries and match 1, entries 2 and 3 move to 1 and 2, and n
        // becomes 3.
        for (int i = match; i + 1 < n; ++i) entries[i] = entries[i + 1];
        --n;
    } else {
        DRAV_POWER_SCHED entry;
        if (!TaskToEntry(*pTask, &entry)) {
            QLIBC_LOG(LOG_ERR, "Convert to autopower schedule failed. ");
            return QLIBC_FAIL(QLIBC_E_PARAM);
        }
        if (match < 0) {
            // The schedule holds 100 entries of a kind; a 101st would be lost on reading.
            if (n >= DRAV_POWER_SCHED_MAX) {
                QLIBC_LOG(LOG_ERR, "Too many power schedules. num:[%d]", n);
                return QLIBC_FAIL(QLIBC_E_PARAM);
            }
            // Appends: with n at 4 the new entry goes to index 4 and n becomes 5.
            match = n++;
        }
        entries[match] = entry;
    }
    if (DRAVAutoPowerConfSet(found.kind, n, entries) < 0) {
        QLIBC_LOG(LOG_ERR, "DRAVAutoPowerConfSet failed. num:[%d] " QLIBC_ERR_STATE_FMT, n,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 1;
}

}  // namespace drav::dravautopower
