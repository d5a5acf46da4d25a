// The task record's setters and getters, generated from the one field list, so
// that every accessor makes the same checks in the same order.
#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"

namespace {

// The setters' check: a macro body returns -1 on false before it touches the task.
bool TaskGiven(const DRAV_SCHED_TASK *pTask) {
    return QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask");
}
// The getters' check, for whatever type the value has. The output pointer is tested first, and &&
// stops there, so with both pointers null only the first test is made.
template <class T>
bool OutAndTaskGiven(const T *pVal, const DRAV_SCHED_TASK *pTask) {
    return QLIBC_CHECK_ARG(pVal != nullptr, "((void *)0) != pVal") &&
           QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask");
}
// Same order for the text setters: the text first, then the task.
bool TextAndTaskGiven(const char *szVal, const DRAV_SCHED_TASK *pTask) {
    return QLIBC_CHECK_ARG(szVal != nullptr, "((void *)0) != szVal") &&
           QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask");
}
// A size of 0 is refused before the copy, because the cut text needs room for at least its
// terminating NUL.
bool BufferAndTaskGiven(const char *szBuf, unsigned cbBuf, const DRAV_SCHED_TASK *pTask) {
    return QLIBC_CHECK_ARG(szBuf != nullptr, "((void *)0) != szBuf") &&
           QLIBC_CHECK_ARG(cbBuf > 0, "0 < cbBuf") &&
           QLIBC_CHECK_ARG(pTask != nullptr, "NULL != pTask");
}

}  // namespace

// Makes a setter and getter pair for a plain number. The setter stores any value its type can
// hold; the limits on hours, minutes, months and days are applied by the key table when a task is
// filled from a hash, not here.
#define DRAV_SCHED_DEFINE_NUMBER(Name, field, type)                        \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, type val) {         \
        if (!TaskGiven(pTask)) return -1;                                  \
        pTask->field = val;                                                \
        return 0;                                                          \
    }                                                                      \
    int DRAVSchedTaskGet##Name(type *pVal, const DRAV_SCHED_TASK *pTask) { \
        if (!OutAndTaskGiven(pVal, pTask)) return -1;                      \
        *pVal = pTask->field;                                              \
        return 0;                                                          \
    }
// Makes the pair for a flag. Only 1 counts as set: storing 2 or -1 gives 0. The getter compares
// with 1 again because the field may be filled by another way, such as the key table, whose signed
// converter stores numbers other than 0 and 1 as they are.
#define DRAV_SCHED_DEFINE_FLAG(Name, field)                               \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, int val) {         \
        if (!TaskGiven(pTask)) return -1;                                 \
        pTask->field = val == 1 ? 1 : 0;                                  \
        return 0;                                                         \
    }                                                                     \
    int DRAVSchedTaskGet##Name(int *pVal, const DRAV_SCHED_TASK *pTask) { \
        if (!OutAndTaskGiven(pVal, pTask)) return -1;                     \
        *pVal = pTask->field == 1 ? 1 : 0;                                \
        return 0;                                                         \
    }
// Makes a setter without a value argument and a matching test for one schedule type. The types
// share the one field, so setting a type replaces the earlier one; the dates, hours and week text
// stay as they were.
#define DRAV_SCHED_DEFINE_TYPE(Name, value)                              \
    int DRAVSchedTaskSetType##Name(DRAV_SCHED_TASK *pTask) {             \
        if (!TaskGiven(pTask)) return -1;                                \
        pTask->type = (value);                                           \
        return 0;                                                        \
    }                                                                    \
    int DRAVSchedTaskIs##Name(int *pVal, const DRAV_SCHED_TASK *pTask) { \
        if (!OutAndTaskGiven(pVal, pTask)) return -1;                    \
        *pVal = pTask->type == (value) ? 1 : 0;                          \
        return 0;                                                        \
    }
// Makes the getter alone, which serves the read-only texts directly. The text is cut to the
// caller's cbBuf, and the return value is 0 whether or not it was cut.
#define DRAV_SCHED_DEFINE_TEXT_GET(Name, field)                                             \
    int DRAVSchedTaskGet##Name(char *szBuf, unsigned cbBuf, const DRAV_SCHED_TASK *pTask) { \
        if (!BufferAndTaskGiven(szBuf, cbBuf, pTask)) return -1;                            \
        qlibc::CopyCut(szBuf, cbBuf, pTask->field);                                         \
        return 0;                                                                           \
    }
// Adds a setter to the getter above. A text too long for the field is cut and the setter still
// returns 0.
#define DRAV_SCHED_DEFINE_TEXT(Name, field)                                 \
    int DRAVSchedTaskSet##Name(DRAV_SCHED_TASK *pTask, const char *szVal) { \
        if (!TextAndTaskGiven(szVal, pTask)) return -1;                     \
        qlibc::CopyCut(pTask->field, szVal);                                \
        return 0;                                                           \
    }                                                                       \
    DRAV_SCHED_DEFINE_TEXT_GET(Name, field)

// Each list calls the given macro once per field, so an entry added to a list gets its accessors
// here without further code. A text belongs in either the writable or the read-only list: in both,
// its getter would be defined twice.
DRAV_SCHED_NUMBER_FIELDS(DRAV_SCHED_DEFINE_NUMBER)
DRAV_SCHED_FLAG_FIELDS(DRAV_SCHED_DEFINE_FLAG)
DRAV_SCHED_TYPE_FIELDS(DRAV_SCHED_DEFINE_TYPE)
DRAV_SCHED_TEXT_FIELDS(DRAV_SCHED_DEFINE_TEXT)
DRAV_SCHED_READONLY_TEXT_FIELDS(DRAV_SCHED_DEFINE_TEXT_GET)

int DRAVSchedTaskSetEnable(DRAV_SCHED_TASK *pTask, int val) {
    if (!TaskGiven(pTask)) return -1;
    // Any value other than 1 disables the task. A state other than these two, such as
    // "NotExisted", is overwritten as well.
    pTask->state = val == 1 ? DRAV_SCHED_STATE_ENABLED : DRAV_SCHED_STATE_DISABLED;
    return 0;
}
int DRAVSchedTaskIsEnabled(int *pVal, const DRAV_SCHED_TASK *pTask) {
    // After this check the answer is 1 for the enabled state alone; a task in state "NotExisted"
    // reads as 0, just like a disabled one.
    if (!OutAndTaskGiven(pVal, pTask)) return -1;
    *pVal = pTask->state == DRAV_SCHED_STATE_ENABLED ? 1 : 0;
    return 0;
}
int DRAVSchedTaskIsNew(int *pVal, const DRAV_SCHED_TASK *pTask) {
    // An id of -1 marks a new task; it is also the default that the key table names for "id".
    if (!OutAndTaskGiven(pVal, pTask)) return -1;
    *pVal = pTask->id == -1 ? 1 : 0;
    return 0;
}
