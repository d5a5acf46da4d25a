/*
 * Builds the linked list of enclosures from the enumerated expander names: each name is mapped to
 * a model id, a record is set up for that model and filled, and the record is hung on a new node.
 * Names without a known model are skipped, while a failed setup frees the partial list and ends
 * the call. On success the caller owns the list and releases it with DRAVEnclosureListFree.
 */
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListEnum(ENCLOSURE_LIST **ppList) {
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    QLIBSZLIST *names = QLIBCSzListAlloc(512);
    int rc = names != nullptr ? DRAVEnclosureExpanderEnum(&names) : -1;
    // Taken only after the enumeration, which gets the address of names and so may replace the
    // pointer.
    qlibc::SzListPtr owner(names);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVEnclosureExpanderEnum() failed. [0x%04X]", QLIBCErrGet());
        return -1;
    }
    ENCLOSURE_LIST *head = nullptr;
    // Points at the link to fill next, so nodes keep the order of the names without a walk to the
    // end.
    ENCLOSURE_LIST **tail = &head;
    int notReady = 0;
    for (int i = 0; i < names->nItem; i++) {
        const char *name = QLIBCSzListGet(names, i);
        int modelId = DRAVEnclosureModelIdGet(name);
        if (modelId == 0) continue;
        ENCLOSURE_INFO *info = nullptr;
        if (DRAVEnclosureInfoInit(&info, modelId) != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVEnclosureInfoInit() failed. encID:%d [0x%04X]", modelId,
                      QLIBCErrGet());
            if (head != nullptr) DRAVEnclosureListFree(head);
            return -1;
        }
        if (DRAVEnclosureInfoGet(name, info) != 0) {
            // Not read yet (the expander may still be coming up): the list is
            // marked, so that the cache builds it again at its next use.
            QLIBC_LOG(LOG_ERR,
                      "DRAVEnclosureInfoGet() failed, encName:%s, please wait it become "
                      "ready[0x%04X]",
                      name, QLIBCErrGet());
            DRAVEnclosureInfoFree(info);
            notReady = 1;
            continue;
        }
        ENCLOSURE_LIST *node = nullptr;
        if (DRAVEnclosureListInit(&node) != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVEnclosureListInit() failed. [0x%04X]", QLIBCErrGet());
            DRAVEnclosureInfoFree(info);
            if (head != nullptr) DRAVEnclosureListFree(head);
            return -1;
        }
        node->info = info;
        *tail = node;
        tail = &node->next;
    }
    // Done after the loop, because an unready enclosure may turn up when earlier nodes are already
    // linked.
    for (ENCLOSURE_LIST *node = head; node != nullptr; node = node->next) node->notReady = notReady;
    if (head == nullptr) {
        QLIBC_LOG(LOG_ERR,
                  "failed to get enclosure head, please check enclosure firmware/hardware");
        return -1;
    }
    *ppList = head;
    return 0;
}
