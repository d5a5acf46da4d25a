/*
 * Writes the known names of a hash as one "name:value,name:value" string, SPACE first, then the
 * layers in kLayers order, then REFERENCE. The caller owns the malloc'ed result.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/vspace/vspace_internal.h"

char *DRAVVirtualSpaceLayerEntryToStr(const QLIBSZHASH *pHash) {
    using namespace drav::vspace;
    if (pHash == nullptr || pHash->nItem == 0) return nullptr;
    // Other names of the hash (the "UUID" a lookup adds) are not the entry's.
    std::string entry;
    auto add = [&](const char *name) {
        // An absent name is skipped with its comma; if none is present, the result is "" and not
        // null.
        const char *value = QLIBCSzHashGetValue(pHash, name);
        if (value == nullptr) return;
        if (!entry.empty()) entry += ',';
        entry.append(name).append(":").append(value);
    };
    add("SPACE");
    for (const Layer &l : kLayers) add(l.name);
    add("REFERENCE");
    char *out = static_cast<char *>(malloc(entry.size() + 1));
    if (out == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to malloc, err=%m");
        return nullptr;
    }
    memcpy(out, entry.c_str(), entry.size() + 1);
    return out;
}
