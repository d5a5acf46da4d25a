/*
 * Splits text such as "a:1,b:2" into name and value pairs, in order, and puts them in a hash, at
 * the end of a linked list, or in both, depending on which output pointers are given.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "storage/vspace/vspace_internal.h"

namespace {

int TypeOfName(const std::string &name) {
    // A name outside kLayers gets -1 but still becomes a node.
    for (const auto &layer : drav::vspace::kLayers)
        if (name == layer.name) return layer.type;
    return -1;
}

}  // namespace

int DRAVVirtualSpaceLayerEntryParse(const char *szEntry, QLIBSZHASH **ppHash,
                                    VSPACE_LAYER_ENTRY **ppList) {
    if (szEntry == nullptr || (ppHash != nullptr && *ppHash == nullptr))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // Walking to the last pNext lets a list that already has nodes be extended.
    VSPACE_LAYER_ENTRY **tail = ppList;
    while (tail != nullptr && *tail != nullptr) tail = &(*tail)->pNext;
    std::string_view rest(szEntry);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            // What stands before the bad item stays filled.
            QLIBC_LOG(LOG_ERR, "bad entry [%s]", std::string(item).c_str());
            break;
        }
        // Only the first colon splits, so "a:b:c" gives key "a" and value "b:c".
        std::string key(item.substr(0, colon)), value(item.substr(colon + 1));
        if (ppHash != nullptr) (void)QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str());
        if (tail == nullptr) continue;
        auto *node = static_cast<VSPACE_LAYER_ENTRY *>(calloc(1, sizeof(VSPACE_LAYER_ENTRY)));
        // The node is linked only once both copies exist, so a failure leaves the list well formed
        // with its earlier nodes.
        if (node == nullptr || (node->szKey = strdup(key.c_str())) == nullptr ||
            (node->szValue = strdup(value.c_str())) == nullptr) {
            if (node != nullptr) free(node->szKey);
            free(node);
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        node->type = TypeOfName(key);
        *tail = node;
        tail = &node->pNext;
    }
    return 0;
}
