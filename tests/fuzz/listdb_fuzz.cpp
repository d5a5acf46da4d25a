// Packed string lists as a record value holds them: any bytes.
#include "core/qlibc.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QLIBSZLIST *list = QLIBCListDBUnpack(data, static_cast<int>(size));
    if (list == nullptr) return 0;
    // What came out is a list that the list functions walk.
    for (int i = 0; i < list->nItem; ++i) (void)QLIBCSzListGet(list, i);
    (void)QLIBCSzListPush(&list, "one more");
    QLIBCSzListFree(list);
    return 0;
}
