// The key table of a task: which keys travel, their defaults, converters and order.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cxx/fixed.h"
#include "scheduler/scheduler_internal.h"

namespace drav::sched {
namespace {

// Shared by the converters in both directions; str is the output buffer in one and the input text
// in the other.
bool ConverterArgs(const void *private_data, const char *str) {
    return QLIBC_CHECK_ARG(private_data != nullptr, "((void *)0) != private_data") &&
           QLIBC_CHECK_ARG(str != nullptr, "NULL != str");
}

// Signed fields are long (ids) or int (flags), unsigned ones unsigned long.
template <class T>
int SignedToText(void *private_data, char *str, int size) {
    if (!ConverterArgs(private_data, str)) return -1;
    // Widening to long lets one format serve both int and long fields. A text longer than size is
    // cut, and the call still returns 0.
    snprintf(str, static_cast<size_t>(size), "%ld",
             static_cast<long>(*static_cast<T *>(private_data)));
    return 0;
}
int UnsignedToText(void *private_data, char *str, int size) {
    if (!ConverterArgs(private_data, str)) return -1;
    snprintf(str, static_cast<size_t>(size), "%lu", *static_cast<unsigned long *>(private_data));
    return 0;
}
template <class T>
int SignedFromText(void *private_data, const char *str) {
    if (!ConverterArgs(private_data, str)) return -1;
    *static_cast<T *>(private_data) = static_cast<T>(strtol(str, nullptr, 10));
    return 0;
}
// A number above the field's range, or negative (strtoul would take "-4" as
// 2^64-4), is refused and never stored: the crontab line and the next trigger
// time are made from these fields.
template <unsigned long Max>
int UnsignedFromText(void *private_data, const char *str) {
    if (!ConverterArgs(private_data, str)) return -1;
    // strtoul skips leading blanks before a sign, so the sign is looked for behind them; " -4" is
    // refused like "-4".
    const char *sign = str;
    while (isspace(static_cast<unsigned char>(*sign))) ++sign;
    char *end = nullptr;
    // strtoul leaves errno alone on success, so an old ERANGE would otherwise refuse a good
    // number.
    errno = 0;
    const unsigned long value = strtoul(str, &end, 10);
    if (*sign == '-' || errno == ERANGE || value > Max) return QLIBC_FAIL(QLIBC_E_BADTEXT);
    *static_cast<unsigned long *>(private_data) = value;
    // The number is already stored at this point: "7x" leaves 7 in the field and still fails. A
    // task must not be used after a failed fill.
    if (*end != '\0') return QLIBC_FAIL(QLIBC_E_BADTEXT);
    return 0;
}
template <class T>
int CompareValues(const void *a, const void *b) {
    T x = *static_cast<const T *>(a), y = *static_cast<const T *>(b);
    // Compared rather than subtracted, because a difference of unsigned longs would wrap around
    // and give the wrong sign.
    return x < y ? -1 : (x > y ? 1 : 0);
}
int CompareTexts(const void *a, const void *b) {
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// T is deduced from the field's pointer and picks both converters and the comparison. That keeps
// them in step with the field, which the table itself holds only as a void pointer.
template <class T>
DRAV_SCHED_PARM Signed(const char *szKey, int bStore, int bRequired, const char *szDefault,
                       T *pField) {
    return {szKey, bStore,  bRequired,       szDefault,         pField,
            0,     nullptr, SignedToText<T>, SignedFromText<T>, CompareValues<T>};
}
// Max: the largest value the field holds. A start month or day of 0 is the
// default task's date that is not set.
template <unsigned long Max = ULONG_MAX>
DRAV_SCHED_PARM Unsigned(const char *szKey, int bRequired, const char *szDefault,
                         unsigned long *pField) {
    return {szKey,
            1,
            bRequired,
            szDefault,
            pField,
            0,
            nullptr,
            UnsignedToText,
            UnsignedFromText<Max>,
            CompareValues<unsigned long>};
}
// N comes from the array itself and becomes cbValue, the limit of the copy in TableFill. The field
// must therefore be an array and not a pointer. The empty converters send it to the copy branch
// there.
template <size_t N>
DRAV_SCHED_PARM Text(const char *szKey, int bStore, int bRequired, const char *szDefault,
                     char (&field)[N]) {
    return {szKey,   bStore,  bRequired, szDefault,   field, static_cast<int>(N),
            nullptr, nullptr, nullptr,   CompareTexts};
}
// For an int field that travels by name: the list stands in for the converters, and the key is
// stored and required.
DRAV_SCHED_PARM Named(const char *szKey, const char *szDefault, int *pField,
                      const DRAV_SCHED_ENUM *pList) {
    return {szKey, 1, 1, szDefault, pField, 0, pList, nullptr, nullptr, CompareValues<int>};
}

}  // namespace

// The entries point into t, so the table is usable only as long as that task exists. The order is
// fixed: "id" must stay at kKeyId and "cmd" at kKeyCmd, 27. A key added or removed needs
// kParmCount changed with it, and one put before "cmd" moves its index too.
ParmTable BuildParmTable(DRAV_SCHED_TASK *t) {
    return {{
        Signed("id", 1, 1, "-1", &t->id),
        Signed("backend", 0, 0, "-1", &t->backend),
        Signed("can edit owner", 1, 0, "1", &t->bCanEditOwner),
        Signed("can edit name", 1, 0, "1", &t->bCanEditName),
        Signed("listable", 1, 0, "1", &t->bListable),
        Signed("can run from ui", 1, 0, "1", &t->bCanRunFromUI),
        Signed("can delete from ui", 1, 0, "1", &t->bCanDeleteFromUI),
        Signed("can edit from ui", 1, 0, "1", &t->bCanEditFromUI),
        Signed("can run app same time", 1, 0, "1", &t->bCanRunAppSameTime),
        Signed("can run task same time", 1, 0, "0", &t->bCanRunTaskSameTime),
        Signed("simple edit form", 1, 0, "0", &t->bSimpleEditForm),
        Unsigned("owner", 0, "0", &t->owner),
        Unsigned("start year", 0, "2012", &t->startYear),
        Unsigned<12>("start month", 0, "1", &t->startMonth),
        Unsigned<31>("start day", 0, "1", &t->startDay),
        Unsigned<23>("run hour", 1, "0", &t->runHour),
        Unsigned<59>("run min", 1, "0", &t->runMin),
        Unsigned<23>("repeat hour", 0, "0", &t->repeatHour),
        Unsigned<23>("last work hour", 0, "0", &t->lastWorkHour),
        Text("name", 1, 1, "", t->szName),
        Text("edit form", 1, 0, "", t->szEditForm),
        Text("edit dialog", 1, 0, "DRAV.WDK.TaskScheduler.EditDialog", t->szEditDialog),
        Text("app", 1, 1, "", t->szApp),
        Text("app name", 1, 1, "", t->szAppName),
        Text("app args", 1, 0, "", t->szAppArgs),
        Text("action", 1, 1, "", t->szAction),
        Text("week", 1, 0, "1111111", t->szWeek),
        Text("cmd", 1, 1, "", t->szCmd),
        Text("next trigger time", 0, 0, "", t->szNextTriggerTime),
        Named("state", "enabled", &t->state, DRAVSchedStateList),
        Named("type", "daily", &t->type, DRAVSchedTypeList),
        DRAV_SCHED_PARM{},
    }};
}

int ParmIndex(const char *szKey) {
    // Only the keys are read here, from a table built over a spare record.
    static DRAV_SCHED_TASK spare;
    // Built once, on the first call. The entries keep pointers into spare, which is why that
    // record is static as well.
    static const ParmTable keys = BuildParmTable(&spare);
    for (int i = 0; i < kParmCount; ++i)
        if (strcmp(keys[i].szKey, szKey) == 0) return i;
    return -1;
}

// Works straight on the caller's task in table order, so after a failure the keys before the
// failing one have already been changed.
int TableFill(DRAV_SCHED_TASK *pTask, const QLIBSZHASH *pHash) {
    ParmTable table = BuildParmTable(pTask);
    // The bound leaves out the empty end entry, which has no key to look up.
    for (int i = 0; i < kParmCount; ++i) {
        const DRAV_SCHED_PARM &p = table[i];
        // "backend" and "next trigger time" are passed over here and keep what the task held.
        if (p.bStore != 1) continue;
        const char *szText = QLIBCSzHashGetValue(pHash, p.szKey);
        if (szText == nullptr) {
            // A required key never falls back to its default here, so a hash without "run hour"
            // fails although the table names "0" for it. A missing "repeat hour" takes its
            // default, which then goes through the same conversion as a given text.
            if (p.bRequired == 1) {
                QLIBC_LOG(LOG_ERR, "Get hash value failed. key:[%s]. " QLIBC_ERR_STATE_FMT, p.szKey,
                          QLIBC_ERR_STATE_ARGS);
                return -1;
            }
            szText = p.szDefault;
        }
        // The list must be tested first. A named field has no converter either, so it would
        // otherwise reach the copy branch, which treats the field as text although it is an int.
        if (p.pEnumList != nullptr) {
            // An unknown name leaves the field as it was.
            int value = DRAVSchedEnumFromName(p.pEnumList, szText);
            if (value != -1) *static_cast<int *>(p.pValue) = value;
        } else if (p.fnFromHashStr != nullptr) {
            if (p.fnFromHashStr(p.pValue, szText) != 0) {
                QLIBC_LOG(LOG_ERR, "parm_table[%d].fnFromHashStr failed.", i);
                return -1;
            }
        } else {
            // A longer text is cut to the array's size without an error. For "cmd" this is still
            // the Base64 text, which DRAVSchedTaskFromHash replaces with the decoded command.
            qlibc::CopyCut(static_cast<char *>(p.pValue), static_cast<size_t>(p.cbValue), szText);
        }
    }
    return 0;
}

}  // namespace drav::sched
