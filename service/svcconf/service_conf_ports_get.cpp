/*
 * Turns text such as "80,1000:2000/tcp" into a linked list of port records. The part after the
 * slash is parsed once into protocol bits that go into every record, then the comma-separated
 * items are parsed one by one. A bad item frees the whole list, so the caller gets all of it or
 * nothing.
 */
#include <cstdlib>
#include <string>

#include "core/cxx/log.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

// One item of the ports half: a port, or first ':' last as written.
int ParseItem(std::string_view item, DRAV_SERVICE_CONF_PORT *pPort) {
    // "80" gives kind 0 with lastPort left at zero; "80:90" gives kind 1. In "80:90:100" the last
    // piece is "90:100", which the port check rejects.
    size_t colon = item.find(':');
    std::string first(qlibc::TrimBlanks(item.substr(0, colon)));
    if (colon == std::string_view::npos) {
        if (DRAVServicePortNumIsValid(first.c_str()) != 1) return -1;
        pPort->kind = 0;
        pPort->firstPort = atoi(first.c_str());
        return 0;
    }
    std::string last(qlibc::TrimBlanks(item.substr(colon + 1)));
    if (DRAVServicePortNumIsValid(first.c_str()) != 1 ||
        DRAVServicePortNumIsValid(last.c_str()) != 1)
        return -1;
    pPort->kind = 1;
    pPort->firstPort = atoi(first.c_str());
    pPort->lastPort = atoi(last.c_str());
    return 0;
}

}  // namespace

int DRAVServiceConfPortsGet(const char *szText, int direction, DRAV_SERVICE_CONF_PORT **ppPorts) {
    if (szText == nullptr || (direction != 0 && direction != 1) || ppPorts == nullptr ||
        *ppPorts != nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string_view text(szText);
    // For empty text or nothing but slashes find_first_not_of gives npos; min turns that into the
    // full length, as remove_prefix must not go past the end.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of('/')));
    size_t slash = text.find('/');
    std::string_view ports = qlibc::TrimBlanks(text.substr(0, slash));
    std::string protocols;
    if (slash != std::string_view::npos)
        protocols.assign(qlibc::TrimBlanks(text.substr(slash + 1)));
    // The parser writes its trimmed, lower-cased text back into this buffer, where it fits because
    // it is never longer. No protocol half means both.
    int bits = protocols.empty() ? 3 : DRAVServiceProtocolParse(protocols.data());
    if (bits < 0) return -1;
    if (ports.empty() || bits == 0) return QLIBC_FAIL(QLIBC_E_PARAM);

    DRAV_SERVICE_CONF_PORT *pHead = nullptr;
    while (!ports.empty()) {
        size_t comma = ports.find(',');
        std::string_view field = ports.substr(0, comma);
        ports = comma == std::string_view::npos ? std::string_view() : ports.substr(comma + 1);
        if (field.empty()) continue;
        auto *pPort =
            static_cast<DRAV_SERVICE_CONF_PORT *>(calloc(1, sizeof(DRAV_SERVICE_CONF_PORT)));
        if (pPort == nullptr) {
            QLIBC_ERR(QLIBC_E_NOMEM);
            QLIBC_LOG(LOG_ERR, "Failed to allocate for service, draverr=" QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
            DRAVServicePortInfoFree(pHead);
            return -1;
        }
        pPort->direction = direction;
        pPort->protocol = bits;
        // Linked before it is parsed, so that freeing pHead also covers a failed item. "80,443"
        // ends up as 443, then 80.
        pPort->pNext = pHead;
        pHead = pPort;
        if (ParseItem(qlibc::TrimBlanks(field), pPort) < 0) {
            DRAVServicePortInfoFree(pHead);
            return -1;
        }
    }
    if (pHead == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *ppPorts = pHead;
    return 0;
}
