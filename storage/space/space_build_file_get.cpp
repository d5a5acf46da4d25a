/*
 * Collects the build files of builders that are still running into a list of records. The folder
 * is opened once and walked: a file whose builder is gone is deleted, and a live one is parsed
 * into a record and pushed onto the list. The caller receives the list only if every live file
 * could be read. A missing folder counts as success with no builds.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "storage/space/space_internal.h"

namespace {

// Only these keys are requested from a file, so a key looked up through Value has to be listed
// here as well.
constexpr const char *kKeys[] = {
    "pid",        "path",           "space_type",       "device_type",      "step",
    "build_task", "is_add_spare",   "pool_path",        "building_devices", "disks",
    "raid_level", "reuse_space_id", "target_space_path"};

// A missing key reads as empty text, which atoi turns into 0, so an absent number and a stored 0
// look the same.
const char *Value(const QLIBSZHASH *pHash, const char *szKey) {
    const char *v = QLIBCSzHashGetValue(pHash, szKey);
    return v != nullptr ? v : "";
}

// The comma-separated items of a key, empty ones dropped, onto the list.
bool SplitInto(const char *szValue, QLIBSZLIST **ppList) {
    // The list stays allocated with no items, so readers need not tell an absent key from an empty
    // one.
    if (szValue[0] == '\0') return true;
    if (QLIBCStrTok(szValue, ",", ppList) >= 0) return true;
    QLIBC_LOG(LOG_DEBUG, "Failed to QLIBCStrTok, val='%s'", szValue);
    return false;
}

// One build file into a record: 1 read, 0 no key could be read, -1 failure.
int ReadBuildFile(const std::string &path, const QLIBSZLIST *pKeys, int fileNumber,
                  SPACE_BUILD **ppOut) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    if (hash == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to alloc hash, drav_err = 0x%X", QLIBCErrGet());
        return -1;
    }
    // The call takes the address of the pointer and may change it, so ownership leaves the smart
    // pointer and whatever comes back is taken over again.
    QLIBSZHASH *h = hash.release();
    int n = QLIBCFileGetKeys(path.c_str(), const_cast<QLIBSZLIST *>(pKeys), &h, "=");
    hash.reset(h);
    if (n <= 0) {
        if (QLIBCErrGet() == QLIBC_E_OPEN) QLIBC_ERR(QLIBC_E_NOENT);
        QLIBC_LOG(LOG_DEBUG, "Failed to alloc open %s, errno=%m", path.c_str());
        return 0;
    }
    drav::SpaceBuildListPtr build(DRAVSpaceBuildAlloc());
    if (build == nullptr) return -1;
    SPACE_BUILD *b = build.get();
    // This number comes from the file's name, whereas the pid below comes from its content.
    b->fileNumber = fileNumber;
    b->pid = atoi(Value(h, "pid"));
    qlibc::CopyCut(b->szPath, Value(h, "path"));
    b->spaceType = atoi(Value(h, "space_type"));
    b->deviceType = atoi(Value(h, "device_type"));
    b->step = atoi(Value(h, "step"));
    b->buildTask = atoi(Value(h, "build_task"));
    b->isAddSpare = atoi(Value(h, "is_add_spare"));
    qlibc::CopyCut(b->szPoolPath, Value(h, "pool_path"));
    b->raidLevel = atoi(Value(h, "raid_level"));
    qlibc::CopyCut(b->szReuseSpaceId, Value(h, "reuse_space_id"));
    qlibc::CopyCut(b->szTargetSpacePath, Value(h, "target_space_path"));
    if (!SplitInto(Value(h, "building_devices"), &b->pBuildingDevices) ||
        !SplitInto(Value(h, "disks"), &b->pDisks))
        return -1;
    *ppOut = build.release();
    return 1;
}

}  // namespace

int DRAVSpaceBuildFileGet(SPACE_BUILD **ppList) {
    using namespace drav::space;
    // The caller's pointer must be null on entry, so no list it already holds is overwritten.
    if (ppList == nullptr || *ppList != nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Parameter error");
        return -1;
    }
    // The folder lies in /tmp: its files are read and removed only in root's
    // own folder, through the descriptor the walk opened.
    qlibc::Fd spaceDir(qlibc::dirs::OpenRootDir(kSpaceDir));
    if (!spaceDir.Ok()) {
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "Failed to access /tmp/space, errno=%m");
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    qlibc::SzListPtr keys(QLIBCSzListAlloc(512));
    for (const char *key : kKeys) {
        QLIBSZLIST *k = keys.release();
        // The push may replace the list pointer, so the raw pointer is held during the call and
        // freed by hand on failure.
        if (k == nullptr || QLIBCSzListPush(&k, key) < 0) {
            QLIBCSzListFree(k);
            QLIBC_LOG(LOG_DEBUG, "Failed to alloc hash, drav_err = 0x%X", QLIBCErrGet());
            return -1;
        }
        keys.reset(k);
    }
    drav::SpaceBuildListPtr list;
    int result = 0;
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        int pid, number;
        // Both numbers must be present: space_building_812_2 gives pid 812 and number 2. Other
        // names are skipped and their files left alone.
        if (sscanf(m.name, "space_building_%d_%d", &pid, &number) != 2) return false;
        std::string path = std::string(kSpaceDir) + "/" + m.name;
        if (pid <= 0 || !QLIBCProcIsPidAlive(pid)) {
            // Left behind by a builder that is gone: nobody else removes it.
            (void)unlinkat(spaceDir.Get(), m.name, 0);
            return false;
        }
        SPACE_BUILD *build = nullptr;
        int rc = ReadBuildFile(path, keys.get(), number, &build);
        // A live file without readable keys (0) is treated like a failure (-1): the whole query
        // fails and no shortened list is returned.
        if (rc <= 0) {
            result = -1;
            return true;
        }
        SPACE_BUILD *l = list.release();
        DRAVSpaceBuildPush(&l, build);
        list.reset(l);
        return false;
    };
    if (!qlibc::dirs::EachEntryIn(spaceDir.Get(), each)) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc open dir %s, errno=%m", kSpaceDir);
        return -1;
    }
    // After a failure the records read so far stay with their owner, which frees them on return.
    if (result == 0) *ppList = list.release();
    return result;
}
