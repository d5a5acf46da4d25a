/*
 * Hands out the lowest free numbered names for volumes, arrays, volume groups, reuse ids and SSD
 * caches. DRAVSpacePathUnusedGet picks a row of kKinds, whose function gathers the names in use
 * and returns them as a predicate. It then counts upward, formats each candidate and keeps those
 * the predicate does not know. The names are gathered once per call, except that groups also look
 * at the file system for each candidate. Nothing is reserved here.
 */
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drav_eunit.h"
#include "drav_vspace.h"
#include "storage/space/space_internal.h"
#include "storage/vspace/flashcache_abi.h"

namespace {

using InUse = std::function<bool(const char *)>;

// The names already taken, as one question per candidate. False (logged)
// when what the names are read from cannot be had: no names are given then.
bool VolumesInUse(InUse *pInUse) {
    SPACE_INFO *raw = nullptr;
    int rc = DRAVSpaceInfoEnumByType(DRAV_SPACE_TYPE_VOLUME, &raw);
    // std::function needs a copyable target and the list owner cannot be copied, so the predicate
    // shares it; the list lives as long as the predicate. Taking ownership before the check on rc
    // also frees a list left by a failed call.
    auto volumes = std::make_shared<drav::SpaceInfoListPtr>(raw);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum volume info");
        return false;
    }
    *pInUse = [volumes](const char *name) {
        for (const SPACE_INFO *s = volumes->get(); s != nullptr; s = s->pNext)
            if (strcmp(s->szReference, name) == 0) return true;
        return false;
    };
    return true;
}

// Joins two sources, the RAID paths known to the system and the paths in the build files, since an
// array still being made may appear only in the latter.
bool ArraysInUse(InUse *pInUse) {
    std::vector<std::string> taken;
    qlibc::SzListPtr paths(QLIBCSzListAlloc(128));
    if (paths == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X.\n", QLIBCErrGet());
        return false;
    }
    if (DRAVRaidPathEnum(qlibc::InOut(paths)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum RAID path");
        return false;
    }
    for (int i = 0; i < paths->nItem; ++i) taken.emplace_back(QLIBCSzListGet(paths.get(), i));
    SPACE_BUILD *raw = nullptr;
    int rc = DRAVSpaceBuildFileGet(&raw);
    drav::SpaceBuildListPtr builds(raw);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "failed to parse building space file");
        return false;
    }
    // Our own build files name what this process is making with these names.
    const int self = static_cast<int>(getpid());
    for (const SPACE_BUILD *b = builds.get(); b != nullptr; b = b->pNext)
        if (b->pid != self) taken.emplace_back(b->szPath);
    *pInUse = [taken = std::move(taken)](const char *name) {
        // Case is ignored here, unlike in the comparison of volume names.
        for (const std::string &t : taken)
            if (strcasecmp(t.c_str(), name) == 0) return true;
        return false;
    };
    return true;
}

// This one does not fail: when the spaces cannot be read it still sets a predicate, which then
// works from the checks made per candidate.
bool GroupsInUse(InUse *pInUse) {
    SPACE_INFO *raw = nullptr;
    int rc = DRAVSpaceInfoEnumByType(
        DRAV_SPACE_TYPE_VOLUME | DRAV_SPACE_TYPE_ISCSI_LUN | DRAV_SPACE_TYPE_POOL, &raw);
    auto spaces = std::make_shared<drav::SpaceInfoListPtr>(raw);
    // Without the spaces the node and the device-mapper names still decide.
    if (rc < 0) QLIBC_LOG(LOG_ERR, "Failed to enum pool info");
    *pInUse = [spaces](const char *name) {
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link also counts as taken.
        if (lstat(name, &st) == 0) return true;
        char pattern[64];
        // Skipping the prefix requires a name that starts with /dev/, as both group rows of kKinds
        // produce. /dev/vg1 becomes /dev/mapper/vg1-*, and the dash keeps the volumes of vg10 from
        // matching.
        snprintf(pattern, sizeof(pattern), "/dev/mapper/%s-*", name + strlen("/dev/"));
        qlibc::Glob g;
        if (g.Run(pattern) == 0 && g.Count() > 0) return true;
        SPACE_FILTER byPath = {}, byDev = {};
        byPath.szPath = name;
        byDev.szDevPath = name;
        // Two searches with one criterion each, so a match on either path is enough. A failed
        // search is logged and counts as no match.
        int found = DRAVSpaceInfoSearch(spaces->get(), &byPath, nullptr);
        if (found < 0) QLIBC_LOG(LOG_ERR, "Failed to search specified space path: %s", name);
        if (found == 1) return true;
        found = DRAVSpaceInfoSearch(spaces->get(), &byDev, nullptr);
        if (found < 0) QLIBC_LOG(LOG_ERR, "Failed to search specified pool path: %s", name);
        return found == 1;
    };
    return true;
}

// When the meta file does not exist DRAVSpaceMetaEnum reports 0 records, so every id is free.
bool ReuseIdsInUse(InUse *pInUse) {
    SPACE_META *raw = nullptr;
    int rc = DRAVSpaceMetaEnum(nullptr, &raw);
    drav::SpaceMetaListPtr metas(raw);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum space meta");
        return false;
    }
    std::vector<std::string> taken;
    for (const SPACE_META *m = metas.get(); m != nullptr; m = m->pNext)
        taken.emplace_back(m->szReuseSpaceId);
    *pInUse = [taken = std::move(taken)](const char *name) {
        for (const std::string &t : taken)
            if (t == name) return true;
        return false;
    };
    return true;
}

bool SsdCachesInUse(InUse *pInUse) {
    VSPACE_CONF *confs = nullptr;
    if (DRAVVirtualSpaceConfEnum(&confs) < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to enum virtual space conf. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return false;
    }
    // The names are copied into strings because the configuration they come from is freed before
    // the predicate runs.
    std::vector<std::string> taken;
    // The array has no count; an entry of type 0 ends it.
    for (const VSPACE_CONF *c = confs; c->type != 0; ++c) {
        if (c->type != DRAV_VSPACE_LAYER_FCACHE) continue;
        for (auto *f = static_cast<const DRAV_FLASHCACHE_CONF *>(c->pHandle); f != nullptr;
             f = f->pNext)
            taken.emplace_back(f->szCacheName);
    }
    DRAVVirtualSpaceConfListFree(confs);
    *pInUse = [taken = std::move(taken)](const char *name) {
        for (const std::string &t : taken)
            if (t == name) return true;
        return false;
    };
    return true;
}

// One row per kind of name: format takes exactly one int, first is the lowest number tried, and
// inUse builds the predicate or returns false.
struct Kind {
    int kind;
    const char *format;
    int first;
    bool (*inUse)(InUse *);
};
constexpr Kind kKinds[] = {
    {DRAV_SPACE_UNUSED_VOLUME, "/volume%d", 1, VolumesInUse},
    {DRAV_SPACE_UNUSED_MD, "/dev/md%d", 2, ArraysInUse},
    {DRAV_SPACE_UNUSED_VG, "/dev/vg%d", 1, GroupsInUse},
    {DRAV_SPACE_UNUSED_VG_HIGH, "/dev/vg%d", 1000, GroupsInUse},
    {DRAV_SPACE_UNUSED_REUSE_ID, "reuse_%d", 1, ReuseIdsInUse},
    {DRAV_SPACE_UNUSED_SSD_CACHE, "ssd_%d", 1, SsdCachesInUse},
};

}  // namespace

// Appends up to count names to a list the caller has already allocated. A return of 0 does not
// promise count names, so the caller must look at what the list holds.
int DRAVSpacePathUnusedGet(int kind, int count, QLIBSZLIST **ppList) {
    if (ppList == nullptr || *ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const Kind *k = nullptr;
    for (const Kind &row : kKinds)
        if (row.kind == kind) k = &row;
    if (k == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters: type=%d", kind);
        return -1;
    }
    // Volumes and arrays treat a count below 1 as an error; the other kinds answer it with success
    // and no names.
    if (count < 1 && (kind == DRAV_SPACE_UNUSED_VOLUME || kind == DRAV_SPACE_UNUSED_MD)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters, pathCount: %d", count);
        return -1;
    }
    if (count < 1) return 0;
    InUse inUse;
    // Without a reliable set of used names the list stays as it was, yet the call still returns 0.
    if (!k->inUse(&inUse)) return 0;
    int first = k->first;
    // Models without arrays that take expansion units keep /volume1 for the internal disk.
    if (kind == DRAV_SPACE_UNUSED_VOLUME && QLIBCINFOSupportRaid() != 1 &&
        DRAVEBoxIsSupported() == 1)
        first = 2;
    int found = 0;
    // With /volume1 and /volume3 taken, a count of 2 gives /volume2 and /volume4. Stopping at
    // INT_MAX keeps n from overflowing.
    for (int n = first; found < count && n < INT_MAX; ++n) {
        // Room enough for each format: the longest results, such as /volume2147483646, have 17
        // characters.
        char name[32];
        snprintf(name, sizeof(name), k->format, n);
        if (inUse(name)) continue;
        // Names pushed before a failure stay in the caller's list.
        if (QLIBCSzListPush(ppList, name) < 0) return -1;
        ++found;
    }
    return 0;
}
