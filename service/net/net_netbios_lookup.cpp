/*
 * Resolves a host into the caller's array of address texts and families. The system resolver is
 * asked first; nmblookup follows only if that gave nothing, the array has room and the host holds
 * neither a dot nor a colon.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "service/net/net_internal.h"

int DRAVNetNetBIOSLookup(const char *szHost, DRAV_NET_ADDR *pAddr, int n, int bCountAll) {
    if (szHost == nullptr) return 0;
    // A missing array is treated as one of size 0, so with bCountAll set the call only counts.
    if (pAddr == nullptr || n < 0) n = 0;
    if (n > 0) memset(pAddr, 0, sizeof(*pAddr) * static_cast<size_t>(n));
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *pList = nullptr;
    int count = 0;
    if (getaddrinfo(szHost, nullptr, &hints, &pList) == 0) {
        qlibc::Owner<struct addrinfo, freeaddrinfo> list(pList);
        for (const struct addrinfo *p = list.get(); p != nullptr; p = p->ai_next) {
            const void *where;
            if (p->ai_family == AF_INET)
                where = &reinterpret_cast<const struct sockaddr_in *>(p->ai_addr)->sin_addr;
            else if (p->ai_family == AF_INET6)
                where = &reinterpret_cast<const struct sockaddr_in6 *>(p->ai_addr)->sin6_addr;
            else
                continue;
            // Once the array is full, addresses are counted but not stored: with n = 2 and five
            // usable addresses the result is 5 with bCountAll set, otherwise 2. A caller must not
            // take the result as the number of filled records.
            if (count >= n) {
                if (bCountAll == 0) break;
                ++count;
                continue;
            }
            if (inet_ntop(p->ai_family, where, pAddr[count].szAddr, sizeof(pAddr[count].szAddr)) ==
                nullptr)
                continue;
            pAddr[count++].family = p->ai_family;
        }
    }
    if (count == 0 && n > 0 && strchr(szHost, '.') == nullptr && strchr(szHost, ':') == nullptr) {
        for (const std::string &addr : drav::net::NmbAddresses(szHost)) {
            if (count >= n) break;
            qlibc::CopyCut(pAddr[count].szAddr, addr);
            pAddr[count++].family = AF_INET;
        }
    }
    return count;
}
