// Bad arguments and sizes that would overflow, across strings, Unicode, the
// string list, the string hash and the multi-result record: each fails with its
// code and leaves no damage behind (the sanitizer build checks the memory).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/qlibc.h"
#include "support/containers.h"

using testsupport::OwnedHash;
using testsupport::OwnedList;

namespace {

// One row of the table. The function holds the call together with its setup and cleanup, and turns
// the failure value of that call, be it NULL, -1, -2 or 0, into true. It runs when the loop
// reaches the row, not when the table is built.
struct ArgCase {
    const char *name;
    std::function<bool()> fails;  // true when the call reported its failure
    int code;                     // the code it records; -1: none is recorded
};

}  // namespace

TEST(ContainerArguments, FailWithTheirCode) {
    // NONE is a marker of this table and not an error code. The loop translates it to 0, the value
    // set before the call.
    const int P = QLIBC_E_PARAM, M = QLIBC_E_NOMEM, B = QLIBC_E_BUFFER, NONE = -1;
    // Shared by reference between the rows that capture it. They rely on it still reading "text",
    // so a row whose call succeeded in writing to it could disturb later ones.
    char buf[16] = "text";
    const ArgCase cases[] = {
        // Strings
        {"lower NULL", [&] { return QLIBCStrCaseLower(nullptr, 0, buf, 16) == nullptr; }, P},
        {"lower room", [&] { return QLIBCStrCaseLower(buf, 0, buf + 8, 4) == nullptr; }, B},
        {"cat NULL size",
         [] {
             // The address of p is valid, which leaves the missing size pointer as the one bad
             // argument.
             char *p = nullptr;
             return QLIBCStrCat(&p, nullptr, "a") == -1;
         },
         P},
        {"replace NULL old", [&] { return QLIBCStrReplace(buf, nullptr, "x", nullptr, 16) == -1; },
         P},
        {"replace negative room", [&] { return QLIBCStrReplace(buf, "t", "x", nullptr, -5) == -1; },
         B},
        {"trim output inside input", [&] { return QLIBCStrTrimSpace(buf, buf + 1) == -1; }, P},
        {"decode output is input", [&] { return QLIBCStrDecodeColon(buf, buf, 16) == -1; }, P},
        {"decode room",
         [&] {
             // The input "text" fills all four bytes and leaves none for the NUL.
             char o[4];
             return QLIBCStrDecodeColon(buf, o, 4) == -1;
         },
         B},
        {"escape NULL", [&] { return QLIBCStrEscapeAll(nullptr, buf, 16) == -1; }, NONE},
        {"escape room 0", [&] { return QLIBCStrEscapeAll("a", buf, 0) == -1; }, NONE},
        {"sep pair without =",
         [] {
             // The list is created inside the function, so the row starts with a fresh one and
             // shares nothing with its neighbours.
             OwnedList l;
             return QLIBCStrSepPair("abc", l.Addr()) == -1;
         },
         P},
        {"sep pair empty key",
         [] {
             // There is a separator, but just a blank in front of it. Blanks do not count as a
             // key, so this fails like a missing one.
             OwnedList l;
             return QLIBCStrSepPair(" = v", l.Addr()) == -1;
         },
         P},
        {"sep NULL list",
         [] {
             // The pointer to the list pointer is valid and the list itself is NULL, so the check
             // has to look at both levels.
             QLIBSZLIST *p = nullptr;
             return QLIBCStrSep("a", ",", &p) == -1;
         },
         P},
        {"check and realloc 0",
         [] {
             // A size of 0 compared with a request of 0 would look large enough. The request must
             // be rejected before such a comparison, or the caller would get success with a NULL
             // buffer.
             void *p = nullptr;
             int cb = 0;
             return QLIBCCheckAndRealloc(&p, &cb, 0) == -1;
         },
         P},
        {"check and realloc negative",
         [] {
             void *p = nullptr;
             int cb = 0;
             return QLIBCCheckAndRealloc(&p, &cb, -1) == -1;
         },
         P},
        // Unicode
        {"upper NULL output", [] { return QLIBCUnicodeUTF8StrUpper("a", nullptr, 4) == -1; }, P},
        {"upper negative room", [&] { return QLIBCUnicodeUTF8StrUpper("a", buf, -1) == -1; }, P},
        {"count NULL", [] { return QLIBCUnicodeUTF8StrCountChar(nullptr) == -1; }, P},
        {"utf16 upper capacity 0",
         [] {
             // The output pointer refers to a stack array, which must not be passed to realloc or
             // free. The capacity has to be refused before any attempt to enlarge it.
             UChar s[] = {u'a', 0};
             UChar d[2];
             UChar *pd = d;
             return QLIBCUnicodeUTF16StrUpper(s, &pd, 0) == -1;
         },
         P},
        {"case cmp NULL", [] { return QLIBCUnicodeUTF8StrCaseCmp("a", nullptr) == -2; }, P},
        // String list
        {"list get NULL", [] { return QLIBCSzListGet(nullptr, 0) == nullptr; }, P},
        {"list get past end",
         [] {
             // With one item the valid index is 0, so 1 is the first index past the end.
             OwnedList l{"a"};
             return QLIBCSzListGet(l.Get(), 1) == nullptr;
         },
         P},
        {"list insert negative",
         [] {
             OwnedList l;
             return QLIBCSzListInsert(l.Addr(), -1, "a") == -1;
         },
         P},
        {"list insert NULL string",
         [] {
             OwnedList l;
             return QLIBCSzListPush(l.Addr(), nullptr) == -1;
         },
         P},
        {"list insert NULL list",
         [] {
             QLIBSZLIST *p = nullptr;
             return QLIBCSzListPush(&p, "a") == -1;
         },
         P},
        {"list insert far past the end",
         [] {
             // Inserting past the end is not a bad argument in itself: the gap would be filled,
             // and it is the size that cannot be had. Hence the code for memory, and the item
             // count must still be 1.
             OwnedList l{"a"};
             return QLIBCSzListInsert(l.Addr(), INT_MAX, "a") == -1 && l->nItem == 1;
         },
         M},
        {"list insert 2^30 fillers",
         [] {
             OwnedList l;
             // The index is 1 << 29 = 536870912. At four bytes or more for each slot this takes at
             // least 2^31 bytes, one more than an int can hold, so the size must be checked before
             // it is multiplied out.
             return QLIBCSzListInsert(l.Addr(), 1 << 29, "a") == -1 && l->nItem == 0;
         },
         M},
        {"list set past end",
         [] {
             // Unlike an insert, a set does not extend the list: the index right behind the last
             // item is already refused.
             OwnedList l{"a"};
             return QLIBCSzListSet(l.Addr(), 1, "b") == -1;
         },
         P},
        {"list remove negative",
         [] {
             OwnedList l{"a"};
             return QLIBCSzListRemove(l.Get(), -1) == nullptr;
         },
         P},
        {"list shift empty",
         [] {
             // An empty list has no first item to hand out, and this is recorded as a bad
             // argument, not treated as a quiet end of the list.
             OwnedList l;
             return QLIBCSzListShift(l.Get()) == nullptr;
         },
         P},
        {"list find NULL",
         [] {
             OwnedList l;
             return QLIBCSzListFind(l.Get(), nullptr) == -1;
         },
         P},
        {"list sort bad mode",
         [] {
             // The mode is checked even though an empty list leaves nothing to sort.
             OwnedList l;
             return QLIBCSzListSort(l.Get(), 0x2) == -1;
         },
         P},
        {"list sort NULL", [] { return QLIBCSzListSort(nullptr, 1) == -1; }, NONE},
        {"list join negative size",
         [] {
             OwnedList l{"a"};
             // A real one-byte buffer leaves the negative size as the only bad argument. The
             // failed call must not release it, because the row frees it afterwards.
             char *p = static_cast<char *>(malloc(1));
             int cb = -1;
             // The outcome is stored first so that the buffer can be freed before returning.
             bool f = QLIBCSzListJoin(l.Get(), ",", &p, &cb) == -1;
             free(p);
             return f;
         },
         P},
        {"list join NULL buffer",
         [] {
             OwnedList l{"a"};
             char *p = nullptr;
             int cb = 0;
             return QLIBCSzListJoin(l.Get(), ",", &p, &cb) == -1;
         },
         P},
        {"list expand NULL", [] { return QLIBCSzListExpand(nullptr) == nullptr; }, P},
        {"list or NULL other",
         [] {
             OwnedList l;
             return QLIBCSzListOr(l.Addr(), nullptr, 0) == nullptr;
         },
         P},
        {"list and NULL list",
         [] {
             OwnedList o;
             return QLIBCSzListAnd(nullptr, o.Get(), 0) == nullptr;
         },
         P},
        // String hash
        {"hash string area beyond int", [] { return QLIBCSzHashAlloc(INT_MAX) == nullptr; }, M},
        {"hash set NULL hash",
         [] {
             // The hash functions in this table report failure by return value alone, except for
             // the allocation, which records the memory code.
             QLIBSZHASH *p = nullptr;
             return QLIBCSzHashSetValue(&p, "k", "v") == -1;
         },
         NONE},
        {"hash remove NULL key",
         [] {
             OwnedHash h;
             return QLIBCSzHashRemoveKey(h.Get(), nullptr) == nullptr;
         },
         NONE},
        {"hash enum NULL", [] { return QLIBCSzHashEnumKey(nullptr, nullptr) == -1; }, NONE},
        // Multi-result record
        {"mresult init NULL", [] { return QLIBCMResultInit(nullptr, 1, 0) == nullptr; }, P},
        {"mresult init negative",
         [] {
             // After a bad count the record still belongs to the caller, so the row frees it. The
             // next row differs: there the failed call has released the record, and a second free
             // would be an error.
             QLIBMRESULT *p = QLIBCMResultAlloc();
             bool f = QLIBCMResultInit(p, -1, 0) == nullptr;
             QLIBCMResultFree(p);
             return f;
         },
         P},
        {"mresult init beyond int",
         [] {
             QLIBMRESULT *p = QLIBCMResultAlloc();
             // INT_MAX / 2 is 1073741823 items, so the total size passes the range of int as soon
             // as an item takes more than two bytes.
             return QLIBCMResultInit(p, INT_MAX / 2, 0) == nullptr;
         },
         M},  // the record is freed
        {"mresult expand below its items",
         [] {
             QLIBMRESULT *p = QLIBCMResultInit(QLIBCMResultAlloc(), 16, 0);
             // The refused call must leave the record usable with its allocation still at 80. The
             // field is read here, before the record is freed on the next line.
             bool f = QLIBCMResultExpand(p, 8) == nullptr && p->cbAlloc == 80;
             QLIBCMResultFree(p);
             return f;
         },
         P},
        {"mresult expand NULL", [] { return QLIBCMResultExpand(nullptr, 100) == nullptr; }, P},
        {"mresult errors NULL", [] { return QLIBCMResultCoreErrorsGet(nullptr) == nullptr; }, P},
        {"mresult plugin error NULL", [] { return QLIBCMResultSetPluginError(nullptr) == -1; }, P},
        {"mresult plugin success NULL", [] { return QLIBCMResultPluginSuccess(nullptr) == 0; }, P},
    };
    for (const ArgCase &c : cases) {
        // Adds the name of the row to a failure message, since the checks below are on the same
        // lines for the whole table.
        SCOPED_TRACE(c.name);
        // Clears the code left by the previous row, which could otherwise pass for the one
        // expected here.
        QLIBCErrSetEx(0, nullptr, 0);
        EXPECT_TRUE(c.fails());
        // The code is read after the row has cleaned up, so freeing its buffers, lists and records
        // must not change it. For NONE the code must still be the 0 set above.
        EXPECT_EQ(QLIBCErrGet(), c.code == NONE ? 0 : c.code);
    }
}
