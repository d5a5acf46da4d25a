/*
 * Holds the helpers that the service description reader builds on: name and key checks, the
 * protocol table, port and protocol parsing, and the release of the records. Protocols are a bit
 * set, 1 for tcp and 2 for udp, so 3 means both; the parser returns the same bits that the table
 * gives out by index. The three free functions nest: a description list frees its sections, and a
 * section frees its two port lists.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "service/svcconf/svcconf_internal.h"

namespace {

struct ProtocolRow {
    int bit;
    const char *name;
};
// The bits must match those that DRAVServiceProtocolParse sets by hand, and its answer of 3 for
// empty text must stay the sum of all rows. DRAVServicePortsToStr reads a name into 8 bytes, so a
// name of more than 7 characters would make it fail.
constexpr ProtocolRow kProtocols[] = {{1, "tcp"}, {2, "udp"}};
constexpr int kProtocolCount = sizeof(kProtocols) / sizeof(kProtocols[0]);

}  // namespace

namespace drav::svcconf {

bool IsSectionName(std::string_view name) {
    if (name.empty()) return false;
    // Taken as unsigned char because isalnum is undefined for the negative values that a plain
    // char may hold.
    for (unsigned char c : name)
        if (!isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// "::a::b:c" gives section "a" and key "b", while "a:" gives false. The outputs are written only
// once both pieces are found; text must not be null.
bool SplitKey(const char *text, std::string *pSection, std::string *pKey) {
    std::string_view v(text);
    size_t b = v.find_first_not_of(':');
    if (b == std::string_view::npos) return false;
    v.remove_prefix(b);
    size_t cut = v.find(':');
    if (cut == std::string_view::npos) return false;
    std::string_view rest = v.substr(cut + 1);
    size_t r = rest.find_first_not_of(':');
    if (r == std::string_view::npos) return false;
    rest.remove_prefix(r);
    pSection->assign(v.substr(0, cut));
    // The second piece runs to the next ':' as strtok would cut it.
    pKey->assign(rest.substr(0, rest.find(':')));
    return true;
}

}  // namespace drav::svcconf

int DRAVServiceProtocolNumGet(void) {
    return kProtocolCount;
}

int DRAVServiceProtocolBitGet(int index, int *pBit) {
    if (index < 0 || index >= kProtocolCount || pBit == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pBit = kProtocols[index].bit;
    return 0;
}

int DRAVServiceProtocolNameGet(int index, char *szName, int cbName) {
    if (index < 0 || index >= kProtocolCount || szName == nullptr || cbName <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!qlibc::CopyWhole(szName, static_cast<size_t>(cbName), kProtocols[index].name)) {
        QLIBC_ERR(DRAV_SERVICE_E_SMALL);
        QLIBC_LOG(LOG_ERR, "input array too small" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

int DRAVServicePortNumIsValid(const char *szPort) {
    if (szPort == nullptr || *szPort == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    long value = 0;
    for (const char *p = szPort; *p != '\0'; ++p) {
        // The limit is tested after each digit, so value never passes 655359 and a very long digit
        // string cannot overflow it. "0" and "65535" pass; a sign or a blank fails.
        if (!isdigit(static_cast<unsigned char>(*p)) || (value = value * 10 + (*p - '0')) > 65535) {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "illegal ports number, port=%s, draverr=" QLIBC_ERR_STATE_FMT,
                      szPort, QLIBC_ERR_STATE_ARGS);
            return 0;
        }
    }
    return 1;
}

int DRAVServiceProtocolParse(char *szProtocol) {
    // Missing text means both protocols. Text of commas alone ends with 0 instead, which the
    // caller has to treat as no protocol.
    if (szProtocol == nullptr || *szProtocol == '\0') return 3;
    // Kept for the error message, since szProtocol is overwritten before the fields are checked.
    char given[64];
    (void)qlibc::CopyCut(given, szProtocol);
    std::string_view trimmed = qlibc::TrimBlanks(szProtocol);
    std::string lower(trimmed);
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The text is handed back trimmed and lower-cased, as the callers read it after.
    memcpy(szProtocol, lower.c_str(), lower.size() + 1);
    int bits = 0;
    std::string_view rest(lower);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view field = qlibc::TrimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (field.empty()) continue;
        if (field == "tcp") {
            bits |= 1;
        } else if (field == "udp") {
            bits |= 2;
        } else {
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR,
                      "protocol format error (%s)! It should be \"tcp\" or \"udp\" or "
                      "\"tcp,udp\", draverr=" QLIBC_ERR_STATE_FMT,
                      given, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    return bits;
}

void DRAVServicePortInfoFree(DRAV_SERVICE_CONF_PORT *pPorts) {
    while (pPorts != nullptr) {
        // Read before free(), as the node cannot be touched afterwards.
        DRAV_SERVICE_CONF_PORT *pNext = pPorts->pNext;
        free(pPorts);
        pPorts = pNext;
    }
}

void DRAVServiceSectionInfoFree(DRAV_SERVICE_CONF_SECTION *pSections) {
    while (pSections != nullptr) {
        DRAV_SERVICE_CONF_SECTION *pNext = pSections->pNext;
        DRAVServicePortInfoFree(pSections->pSrcPorts);
        DRAVServicePortInfoFree(pSections->pDstPorts);
        free(pSections);
        pSections = pNext;
    }
}

void DRAVServiceConfListFree(DRAV_SERVICE_CONF *pList) {
    while (pList != nullptr) {
        DRAV_SERVICE_CONF *pNext = pList->pNext;
        DRAVServiceSectionInfoFree(pList->pSections);
        free(pList);
        pList = pNext;
    }
}
