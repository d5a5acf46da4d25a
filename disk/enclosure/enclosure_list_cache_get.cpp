#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/cxx/pause.h"
#include "disk/enclosure/enclosure_internal.h"

namespace drav::enclosure {
namespace {

// The cached list in the stored form; no lock: the process has one thread.
unsigned char *g_cache = nullptr;
int g_cacheSize = 0;
bool g_busy = false;
// The names seen at the last rebuild, one list per glob below.
const char *const kWatched[] = {"/sys/class/enclosure/*", "/sys/block/*",
                                "/sys/class/sas_device/*"};
QLIBSZLIST *g_names[3] = {};

// Whether the glob's names differ from the saved ones.
bool NamesChanged(const qlibc::Glob &g, const QLIBSZLIST *pSaved) {
    if (pSaved == nullptr || static_cast<size_t>(pSaved->nItem) != g.Count()) return true;
    for (size_t i = 0; i < g.Count(); i++) {
        const char *path = g.Path(i);
        if (!std::string_view(QLIBCSzListGet(pSaved, static_cast<int>(i))).starts_with(path))
            return true;
    }
    return false;
}

// Saves every watched name list that changed anew; whether one did.
bool AnyNamesChanged() {
    bool changed = false;
    for (size_t w = 0; w < sizeof(kWatched) / sizeof(kWatched[0]); w++) {
        qlibc::Glob g;
        if (g.Run(kWatched[w]) != 0) continue;  // a failed glob counts as unchanged
        if (!NamesChanged(g, g_names[w])) continue;
        changed = true;
        QLIBSZLIST *list = QLIBCSzListAlloc(1024);
        for (size_t i = 0; list != nullptr && i < g.Count(); i++)
            if (QLIBCSzListPush(&list, g.Path(i)) < 0) {
                QLIBCSzListFree(list);
                list = nullptr;
            }
        QLIBCSzListFree(g_names[w]);
        g_names[w] = list;
    }
    return changed;
}

int Rebuild() {
    g_busy = true;
    void *raw = nullptr;
    int size = DRAVEnclosureSerializedListGet(&raw);
    if (size < 0) {
        QLIBC_LOG(LOG_ERR, "failed to get serialized enclosure list");
        g_busy = false;
        return -1;
    }
    auto *list = static_cast<ENCLOSURE_LIST *>(raw);
    int rc = -1;
    // The stored form is never larger than the in-memory one.
    auto *stored = static_cast<unsigned char *>(malloc(static_cast<size_t>(size)));
    int cb = size;
    int n = stored != nullptr ? EnclosureListSerializedToOffsets(list, stored, cb) : -1;
    if (n > 0) {
        free(g_cache);
        g_cache = stored;
        g_cacheSize = n;
        rc = 0;
    } else {
        free(stored);
        QLIBC_LOG(LOG_ERR, "failed to get serialized enclosure list");
    }
    free(raw);
    g_busy = false;
    return rc;
}

}  // namespace

}  // namespace drav::enclosure

int DRAVEnclosureListCacheGet(ENCLOSURE_LIST **ppList) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList")) return -1;
    while (g_busy) qlibc::PauseUs(1000);
    // The not-ready flag is the same in every block: the first one's tells.
    bool rebuild = g_cache == nullptr || Get32(g_cache + 8) != 0;
    // Every changed name list is saved, also when a rebuild is due anyway, so
    // that the next query with the same names finds nothing changed.
    if (AnyNamesChanged()) rebuild = true;
    if (rebuild && Rebuild() != 0) return -1;
    if (EnclosureListDeserialize(g_cache, g_cacheSize, ppList) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to alloc output buffer");
        return -1;
    }
    return 0;
}
