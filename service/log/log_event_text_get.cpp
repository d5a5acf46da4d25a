#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav/inside.h"
#include "drav_service.h"
#include "service/log/log_internal.h"

namespace {

// Event id to text, and "" for an id looked up and not found; kept for the
// process, whatever the language asked.
QLIBSZHASH *g_texts = nullptr;

// Reads the section into the cache; false when it has no keys.
bool LoadSection(const char *szPath, const char *szSection) {
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(2048));
    if (!section) return false;
    if (QLIBCFileGetSection(szPath, szSection, qlibc::InOut(section)) <= 0) return false;
    const QLIBSZHASH *p = section.get();
    for (int i = 0; i < p->nSlot; ++i) {
        if (p->slot[i].key == nullptr) continue;
        if (QLIBCSzHashSetValue(&g_texts, p->slot[i].key, p->slot[i].value) < 0) return false;
    }
    return true;
}

}  // namespace

namespace drav::log {
void ResetCaches() {
    QLIBCSzHashFree(g_texts);
    g_texts = nullptr;
    (void)DRAVLogTimeStrGet(0);
}
}  // namespace drav::log

char *DRAVLogEventTextGet(unsigned long ulEventId, const char *szLang, const char *szArg1,
                          const char *szArg2, const char *szArg3, const char *szArg4) {
    char path[128], key[16], section[16];
    if (szLang == nullptr || snprintf(path, sizeof(path), "/usr/drav/dravsdk/texts/%s/events",
                                      szLang) >= static_cast<int>(sizeof(path)))
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    ulEventId &= 0xFFFFFFFFUL;
    (void)snprintf(key, sizeof(key), "%lX", ulEventId);
    (void)snprintf(section, sizeof(section), "%lX", ulEventId & 0xFFF00000UL);
    if (g_texts == nullptr && (g_texts = QLIBCSzHashAlloc(2048)) == nullptr) {
        QLIBC_LOG(LOG_ERR, "malloc event hash failed");
        return nullptr;
    }
    const char *text = QLIBCSzHashGetValue(g_texts, key);
    if (text == nullptr) {
        if (!LoadSection(path, section)) {
            QLIBC_LOG(LOG_ERR, "section %s not found in %s", section, path);
            return nullptr;
        }
        text = QLIBCSzHashGetValue(g_texts, key);
        if (text == nullptr) {
            (void)QLIBCSzHashSetValue(&g_texts, key, "");
            QLIBC_LOG(LOG_ERR, "event %s not found in %s", key, section);
            return nullptr;
        }
    }
    if (*text == '\0') return nullptr;
    // A marker is replaced by its argument when that is given and not empty; any
    // marker may occur more than once, so the result grows as it needs.
    const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '@' && p[1] >= '1' && p[1] <= '4') {
            const char *arg = args[p[1] - '1'];
            if (arg != nullptr && *arg != '\0') {
                out += arg;
                ++p;
                continue;
            }
        }
        out += *p;
    }
    char *result = static_cast<char *>(malloc(out.size() + 1));
    if (result == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}
