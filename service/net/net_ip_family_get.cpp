/*
 * Tells the family of an address text by parsing it as IPv4, then IPv6; 0 means neither.
 */
#include <arpa/inet.h>

#include "drav_service.h"

int DRAVNetIPFamilyGet(const char *szAddr) {
    if (szAddr == nullptr) return 0;
    unsigned char buf[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, szAddr, buf) == 1) return AF_INET;
    if (inet_pton(AF_INET6, szAddr, buf) == 1) return AF_INET6;
    return 0;
}
