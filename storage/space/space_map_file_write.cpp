/*
 * Writes the space map, a time-stamped history copy that also lists member disks, and the space
 * metadata. DRAVSpaceMapFileWrite holds the named lock while WriteAll does the three in turn.
 * WriteMap sends each record through SpaceElement and the element helpers to a temporary file and
 * commits it at the end. The helpers ignore stream errors, which WriteMap checks once. Attribute
 * names, level words and element order match what the map parser expects, so a change here needs
 * one there.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/lock.h"
#include "core/cxx/text.h"
#include "core/platform/machine.h"
#include "drav_smart.h"
#include "storage/space/space_internal.h"

namespace {

constexpr int kLockSeconds = 50;
constexpr char kHistoryDir[] = "/etc/space";
constexpr char kHistoryPrefix[] = "space_history";
constexpr size_t kHistoryKept = 20;
constexpr mode_t kMapMode = 0644;

// An attribute value as XML reads it back: one such text unescaped would
// make the whole map unreadable.
std::string Escaped(std::string_view text) {
    std::string out;
    // unsigned char keeps the bytes of multibyte text from turning negative. Each input byte is
    // handled once, so the ampersand of a replacement is not escaped again.
    for (unsigned char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // A raw tab or newline in an attribute would be read back as a space, so it goes
                // out as a numeric reference, a tab as hex 9. The longest form for one byte has
                // six characters, so eight hold it with the terminator.
                if (qlibc::IsControl(c)) {
                    char ref[8];
                    snprintf(ref, sizeof(ref), "&#x%X;", c);
                    out += ref;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Writes one line at a depth of tabs; the stream's error flag tells a failure.
class Writer {
  public:
    Writer(FILE *fp, bool withDisks) : fp_(fp), withDisks_(withDisks) {}
    void Line(int depth, const std::string &text) {
        for (int i = 0; i < depth; ++i) (void)fputc('\t', fp_);
        (void)fputs(text.c_str(), fp_);
        (void)fputc('\n', fp_);
    }
    bool WithDisks() const { return withDisks_; }

  private:
    FILE *fp_;
    bool withDisks_;
};

std::string Attr(const char *szName, std::string_view value) {
    return std::string(" ") + szName + "=\"" + Escaped(value) + "\"";
}

std::string Attr(const char *szName, unsigned long long value) {
    return std::string(" ") + szName + "=\"" + std::to_string(value) + "\"";
}

const char *LevelText(int level) {
    switch (level) {
        case DRAV_RAID_LEVEL_0:
            return "raid0";
        case DRAV_RAID_LEVEL_1:
            return "raid1";
        case DRAV_RAID_LEVEL_5:
            return "raid5";
        case DRAV_RAID_LEVEL_6:
            return "raid6";
        case DRAV_RAID_LEVEL_10:
            return "raid10";
        case DRAV_RAID_LEVEL_LINEAR:
            return "linear";
        default:
            return nullptr;
    }
}

const char *DiskStatus(int state) {
    switch (state) {
        case DRAV_RAID_DISK_IN_SYNC:
            return "normal";
        case DRAV_RAID_DISK_FAULTY:
            return "failed";
        case DRAV_RAID_DISK_ERROR:
            return "crashed";
        case DRAV_RAID_DISK_RECOVERING:
            return "rebuilding";
        case DRAV_RAID_DISK_SPARE:
            return "spare";
        default:
            return "";
    }
}

void DiskElement(Writer *w, int depth, const RAID_DISK &d) {
    char whole[128] = "";
    DISK_INFO *raw = nullptr;
    // Model, serial and layout are asked of the whole disk, so the partition number is taken off
    // first; dev_path still shows the partition. A disk that cannot be looked up is left out, but
    // the array stays.
    if (DRAVDiskPartitionNumRemove(d.path, whole, sizeof(whole)) != 0 ||
        DRAVDiskInfoGet(whole, &raw) != 1 || raw == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to get disk info: [%s]", d.path);
        DRAVDiskInfoFree(raw);
        return;
    }
    std::string model = raw->model, disk = raw->path;
    DRAVDiskInfoFree(raw);
    char firm[16] = "", serial[64] = "";
    // A failed read costs only the serial: the disk is still written, with that attribute empty.
    if (SmartFirmAndSerialRead(disk.c_str(), firm, sizeof(firm), serial, sizeof(serial)) != 0) {
        QLIBC_LOG(LOG_ERR, "SmartFirmAndSerialRead failed");
        serial[0] = '\0';
    }
    int version = 0;
    if (DRAVPartitionCheckLayout(disk.c_str(), 1, &version) != 1) version = 0;
    w->Line(depth, "<disk" + Attr("status", DiskStatus(d.state)) + Attr("dev_path", d.path) +
                       Attr("model", model) + Attr("serial", serial) + " partition_version=\"" +
                       std::to_string(version) + "\" slot=\"" + std::to_string(d.slot) + "\">");
    w->Line(depth, "</disk>");
}

void RaidElement(Writer *w, int depth, const RAID_INFO &r) {
    bool spare = false;
    // One spare disk is enough to add the suffix, so raid5 becomes raid5+spare; the parser reads
    // only the prefix and gets RAID 5 back.
    for (const RAID_DISK *d = r.disks; d != nullptr; d = d->next)
        spare = spare || d->state == DRAV_RAID_DISK_SPARE;
    const char *level = LevelText(r.level);
    std::string levelText = level == nullptr ? "" : std::string(level) + (spare ? "+spare" : "");
    w->Line(depth, "<raid" + Attr("path", r.path) + Attr("uuid", r.uuid) +
                       Attr("level", levelText) + " version=\"" + std::to_string(r.sbMajor) + "." +
                       std::to_string(r.sbMinor) + "\">");
    if (w->WithDisks()) {
        w->Line(depth + 1, "<disks>");
        for (const RAID_DISK *d = r.disks; d != nullptr; d = d->next) DiskElement(w, depth + 2, *d);
        w->Line(depth + 1, "</disks>");
    }
    w->Line(depth, "</raid>");
}

// The volume or iSCSI part of a space's reference element.
void ReferencePart(Writer *w, const SPACE_INFO &s, uint32_t own, const char *szOne,
                   const char *szList) {
    const std::string one = szOne, list = szList;
    // Three outcomes: a space of this type without a group writes one element, a space of this
    // type with a group or a pool writes a list, another type writes nothing. A pool therefore
    // gets both a volume list and an iSCSI list, either of which may be empty.
    if (s.type == own && s.pVg == nullptr) {
        w->Line(3, "<" + one + Attr("path", s.szReference) + Attr("dev_path", s.szPath) + ">");
        w->Line(3, "</" + one + ">");
    } else if ((s.type == own && s.pVg != nullptr) || s.type == DRAV_SPACE_TYPE_POOL) {
        w->Line(3, "<" + list + ">");
        for (const LVM_LV_INFO *lv = s.pVg == nullptr ? nullptr : s.pVg->lvList; lv != nullptr;
             lv = lv->next) {
            if (lv->type != own) continue;
            w->Line(4, "<" + one + Attr("path", lv->reference) + Attr("dev_path", lv->path) + ">");
            w->Line(4, "</" + one + ">");
        }
        w->Line(3, "</" + list + ">");
    }
}

void SpaceElement(Writer *w, const SPACE_INFO &s) {
    // path stands before reference because ReadSpace copies the path when it meets the reference.
    w->Line(1, "<space" + Attr("path", s.szPath) + Attr("reference", s.szReference) + " >");
    // device goes first: ReadEntry needs the group in place to add a pool's volumes.
    w->Line(2, "<device>");
    if (const LVM_VG_INFO *vg = s.pVg) {
        w->Line(3, "<lvm" + Attr("path", vg->path) + Attr("uuid", vg->uuid) +
                       " designed_pv_counts=\"" +
                       std::to_string(static_cast<int>(vg->designedPvCount)) + "\"" +
                       Attr("status", vg->statusNormal ? "normal" : "crashed") +
                       Attr("total_size", vg->totalSize) + Attr("free_size", vg->freeSize) +
                       Attr("pe_size", vg->peSize) + ">");
        w->Line(4, "<raids>");
        for (const RAID_LIST *r = s.pRaidList; r != nullptr; r = r->next)
            if (r->info != nullptr) RaidElement(w, 5, *r->info);
        w->Line(4, "</raids>");
        w->Line(3, "</lvm>");
    } else if (s.pRaidList != nullptr && s.pRaidList->info != nullptr) {
        // Without a group only the first array is written.
        RaidElement(w, 3, *s.pRaidList->info);
    }
    w->Line(2, "</device>");
    w->Line(2, "<reference>");
    if (drav::space::IsSpaceType(s.type)) {
        ReferencePart(w, s, DRAV_SPACE_TYPE_VOLUME, "volume", "volumes");
        ReferencePart(w, s, DRAV_SPACE_TYPE_ISCSI_LUN, "iscsitrg", "iscsitrgs");
    } else {
        QLIBC_LOG(LOG_ERR, "unknown space type: %d", s.type);
    }
    w->Line(2, "</reference>");
    w->Line(1, "</space>");
}

// The map (with the member disks for the history) through a temporary file
// beside it, in place only once it is whole and on the disk.
bool WriteMap(const char *szPath, const SPACE_INFO *pList, bool withDisks) {
    qlibc::file::Rewrite rw;
    // Owner and group 0 with mode 0644: others may read the map, only root may write it.
    qlibc::file::FileOwner owner = {0, 0, kMapMode};
    if (rw.Open(szPath, owner) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to fopen %s, errno=%m", szPath);
        return false;
    }
    Writer w(rw.Stream(), withDisks);
    w.Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.Line(0, "<spaces>");
    for (const SPACE_INFO *s = pList; s != nullptr; s = s->pNext) SpaceElement(&w, *s);
    w.Line(0, "</spaces>");
    // One check covers the lines so far, since the stream's error flag stays set. Leaving before
    // Commit keeps the previous map in place.
    if (ferror(rw.Stream()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to write %s, errno=%m", rw.TempName().c_str());
        return false;
    }
    if (rw.Commit() != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to rename '%s' to '%s', errno=%m", rw.TempName().c_str(),
                  szPath);
        return false;
    }
    return true;
}

std::string HistoryPath() {
    time_t now = qlibc::platform::Machine().now();
    struct tm tm = {};
    char stamp[32] = "";
    // The stamp runs from year to second in fixed width, so sorting by name sorts by local time,
    // which PruneHistory relies on. Two writes in one second share a name, and the later replaces
    // the earlier.
    if (localtime_r(&now, &tm) != nullptr) strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm);
    return std::string(kHistoryDir) + "/" + kHistoryPrefix + "_" + stamp + ".xml";
}

// Only the newest history files stay, by name; a leftover temporary file counts.
void PruneHistory() {
    std::vector<std::string> names;
    const auto each = [&names](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        std::string_view name = m.name;
        if (name.size() <= strlen(kHistoryPrefix) || name.rfind(kHistoryPrefix, 0) != 0)
            return false;
        struct stat st;
        if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(std::string(kHistoryDir) + "/" + m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(kHistoryDir, each)) {
        QLIBC_LOG(LOG_ERR, "Failed to opendir '%s', errno=%m", kHistoryDir);
        return;
    }
    std::sort(names.begin(), names.end());
    // Removes from the oldest end: with 23 names i runs from 0 to 2 and 20 stay. Adding to i
    // rather than subtracting from the size avoids wrapping below zero when there are fewer than
    // 20.
    for (size_t i = 0; i + kHistoryKept < names.size(); ++i) (void)unlink(names[i].c_str());
}

bool WriteAll(const SPACE_INFO *pList, const SPACE_META *pMeta) {
    if (DRAVSpaceTmpFolderCreate() != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create '/tmp/space'");
        return false;
    }
    // The map goes first, so a history that fails afterwards leaves the new map in place although
    // the result is false.
    if (!WriteMap(drav::space::kMapFile, pList, false)) return false;
    bool history = drav::space::RootDir(kHistoryDir, 0700).Ok();
    if (!history) QLIBC_LOG(LOG_ERR, "Failed to mkdir : %s , errno=%m", kHistoryDir);
    history = history && WriteMap(HistoryPath().c_str(), pList, true);
    // Runs after the new file is written so that it counts among the twenty, and also when writing
    // it failed.
    PruneHistory();
    if (!history) return false;
    // Metadata is written only after a good history copy; its own failure is logged and does not
    // change the result.
    if (DRAVSpaceMetaDump2File(pMeta) != 0) QLIBC_LOG(LOG_ERR, "Failed to dump space meta data");
    return true;
}

}  // namespace

int DRAVSpaceMapFileWrite(const SPACE_INFO *pList, const SPACE_META *pMeta) {
    // One exclusive lock spans map, history, pruning and metadata, so writers that take it cannot
    // mix their files.
    qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kExclusive, kLockSeconds);
    if (!lock.Held()) {
        QLIBC_ERR(QLIBC_E_LOCK);
        QLIBC_LOG(LOG_ERR, "Cannot lock for volume/iSCSI description file. errno=[%X]",
                  QLIBCErrGet());
        return -1;
    }
    bool ok = WriteAll(pList, pMeta);
    // Released by hand so that a failure can be logged; the writing is over by then, so the result
    // stands.
    if (lock.Release() != 0)
        QLIBC_LOG(LOG_ERR, "Failed to unlock for volume/iSCSI description file. errno=[%X]",
                  QLIBCErrGet());
    return ok ? 0 : -1;
}
