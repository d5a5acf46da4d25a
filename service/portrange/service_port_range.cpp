/*
 * Keeps a set of ports as a linked list of ranges, sorted and with no two ranges overlapping or
 * adjacent. Adding, importing, joining and intersecting all end in AddRange, which links the new
 * range in, absorbs those it meets and keeps the set's count in step. Join and Overlap feed it
 * ranges in port order and carry the link position from one call to the next, so the target list
 * is walked once rather than from its head for each range.
 */
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/cxx/log.h"
#include "drav_service.h"

namespace {

// Ports compare as unsigned, so a negative one ranks above all others: -1 becomes 4294967295.
bool Below(int a, int b) {
    return static_cast<unsigned>(a) < static_cast<unsigned>(b);
}
int Min(int a, int b) {
    return Below(a, b) ? a : b;
}
int Max(int a, int b) {
    return Below(a, b) ? b : a;
}

// The sum is made in unsigned, as INT_MAX + 1 would overflow an int.
unsigned Next(int port) {
    return static_cast<unsigned>(port) + 1u;
}

// Adds [first, last] keeping the list sorted and merged. The walk starts at the
// link *pppFrom, which no range at or after the new one's place may precede; it is
// left at the new range, so that ranges added in port order each start where the
// last one went in.
int AddRange(DRAV_PORT_RANGE *pSet, int first, int last, DRAV_SERVICE_CONF_PORT ***pppFrom) {
    DRAV_SERVICE_CONF_PORT **ppAt = *pppFrom;
    // Ranges that end before first - 1 are passed over. With 80-90 stored, adding 91 stops here
    // because 91 < 91 is false, and the two merge; adding 92 walks on.
    while (*ppAt != nullptr && Next((*ppAt)->lastPort) < static_cast<unsigned>(first))
        ppAt = &(*ppAt)->pNext;
    // Allocated before any link changes, so a failure leaves the set as it was.
    auto *pNew = static_cast<DRAV_SERVICE_CONF_PORT *>(calloc(1, sizeof(DRAV_SERVICE_CONF_PORT)));
    if (pNew == nullptr) {
        QLIBC_LOG(LOG_ERR, "Out of memory");
        return -1;
    }
    DRAV_SERVICE_CONF_PORT *pR = *ppAt;
    pNew->firstPort = pR != nullptr ? Min(first, pR->firstPort) : first;
    pNew->lastPort = last;
    ++pSet->count;
    // Takes in each range that overlaps or directly follows. Adding 15-29 to 10-20 and 30-40
    // starts as 10-29, absorbs the first, then the second since 30 < 30 is false, and ends as
    // 10-40 with count 2 + 1 - 2 = 1.
    while (pR != nullptr && !(Next(pNew->lastPort) < static_cast<unsigned>(pR->firstPort))) {
        pNew->lastPort = Max(pNew->lastPort, pR->lastPort);
        DRAV_SERVICE_CONF_PORT *pNext = pR->pNext;
        free(pR);
        --pSet->count;
        pR = pNext;
    }
    pNew->kind = pNew->firstPort != pNew->lastPort ? 1 : 0;
    pNew->pNext = pR;
    *ppAt = pNew;
    *pppFrom = ppAt;
    return 0;
}

int AddRange(DRAV_PORT_RANGE *pSet, int first, int last) {
    DRAV_SERVICE_CONF_PORT **ppFrom = &pSet->pRanges;
    return AddRange(pSet, first, last, &ppFrom);
}

}  // namespace

DRAV_PORT_RANGE *QLIBPortRangeCreate(void) {
    return static_cast<DRAV_PORT_RANGE *>(calloc(1, sizeof(DRAV_PORT_RANGE)));
}

void QLIBPortRangeFree(DRAV_PORT_RANGE *pSet) {
    if (pSet == nullptr) return;
    DRAVServicePortInfoFree(pSet->pRanges);
    free(pSet);
}

int QLIBPortRangeAdd(DRAV_PORT_RANGE *pSet, DRAV_SERVICE_CONF_PORT *pItem) {
    if (pSet == nullptr || pItem == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    // Kind 0 is a single port whose lastPort is ignored; the caller's item is changed here.
    if (pItem->kind == 0) pItem->lastPort = pItem->firstPort;
    return AddRange(pSet, pItem->firstPort, pItem->lastPort);
}

// Reads a list such as "80,100:200" as port 80 and the range 100-200. Empty fields are skipped,
// and ranges added before a failure stay in the set.
int QLIBPortRangeImport(DRAV_PORT_RANGE *pSet, const char *szPorts) {
    if (pSet == nullptr || szPorts == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    std::string_view rest(szPorts);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string field(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (field.empty()) continue;
        if (QLIBCStrTrimSpace(field.data(), nullptr) < 0) return -1;
        DRAV_SERVICE_CONF_PORT item{};
        // atoi stops at the colon, so "100:200" gives 100 here.
        item.firstPort = atoi(field.c_str());
        size_t colon = field.find(':');
        item.kind = colon != std::string::npos ? 1 : 0;
        item.lastPort = colon != std::string::npos ? atoi(field.c_str() + colon + 1) : 0;
        if (QLIBPortRangeAdd(pSet, &item) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}

int QLIBPortRangeJoin(DRAV_PORT_RANGE *pDst, const DRAV_PORT_RANGE *pSrc) {
    if (pDst == nullptr || pSrc == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    if (pDst == pSrc) return 0;  // the union with itself is the set
    // This link stays valid across calls: AddRange frees only ranges that come after it.
    DRAV_SERVICE_CONF_PORT **ppFrom = &pDst->pRanges;
    for (const DRAV_SERVICE_CONF_PORT *p = pSrc->pRanges; p != nullptr; p = p->pNext) {
        if (AddRange(pDst, p->firstPort, p->lastPort, &ppFrom) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}

// Adds the common ports to whatever pResult already holds. For 10-20 and 30-40 against 15-35 it
// adds 15-20, keeps 15-35 for the second range, then adds 30-35. pResult must be a set apart from
// both inputs, since AddRange frees ranges it absorbs.
int QLIBPortRangeOverlap(const DRAV_PORT_RANGE *pFirst, const DRAV_PORT_RANGE *pSecond,
                         DRAV_PORT_RANGE *pResult) {
    if (pFirst == nullptr || pSecond == nullptr || pResult == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    // One side-by-side walk: a B that reaches past A stays for the next A.
    const DRAV_SERVICE_CONF_PORT *pB = pSecond->pRanges;
    DRAV_SERVICE_CONF_PORT **ppFrom = &pResult->pRanges;
    for (const DRAV_SERVICE_CONF_PORT *pA = pFirst->pRanges; pA != nullptr && pB != nullptr;
         pA = pA->pNext) {
        while (pB != nullptr && Below(pB->lastPort, pA->firstPort)) pB = pB->pNext;
        while (pB != nullptr && !Below(pA->lastPort, pB->firstPort)) {
            if (AddRange(pResult, Max(pA->firstPort, pB->firstPort),
                         Min(pA->lastPort, pB->lastPort), &ppFrom) < 0) {
                QLIBC_LOG(LOG_ERR, "Failed to QLIBPortRangeAdd().");
                return -1;
            }
            if (Below(pA->lastPort, pB->lastPort)) break;
            pB = pB->pNext;
        }
    }
    return 0;
}
