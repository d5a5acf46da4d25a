/*
 * Reads a device's md superblock by running mdadm -E and parsing its text.
 * RaidSuperblockGetWithOffset feeds the output line by line to TakeLine, which splits key from
 * value, and TakePair stores the known keys in the caller's record. The data offset travels beside
 * the record in Read, because the record does not carry it. The result is 1 if there was output, 0
 * if there was none and -1 on failure, when the record may be partly filled.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "storage/raid/raid_internal.h"
#include "storage/storage_internal.h"

namespace {

int LevelBitOf(const char *szLevel) {
    static constexpr struct {
        const char *name;
        int bit;
    } kLevels[] = {
        {"raid5", DRAV_RAID_LEVEL_5}, {"raid1", DRAV_RAID_LEVEL_1},
        {"raid0", DRAV_RAID_LEVEL_0}, {"raid10", DRAV_RAID_LEVEL_10},
        {"raid6", DRAV_RAID_LEVEL_6}, {"linear", DRAV_RAID_LEVEL_LINEAR},
    };
    for (const auto &l : kLevels)
        if (strcmp(szLevel, l.name) == 0) return l.bit;
    // A level name outside the table is taken as RAID 5, without a log line or an error.
    return DRAV_RAID_LEVEL_5;
}

// What a read fills: the caller's record and the data offset beside it.
struct Read {
    RAID_SUPERBLOCK *pSb;
    uint64_t dataOffset;
};

// One "key : value" line into the record: false (logged) on a bad value.
bool TakePair(char *szKey, char *szVal, Read *pRead) {
    RAID_SUPERBLOCK *pSb = pRead->pSb;
    if (strcmp(szKey, "Version") == 0) {
        const char *dot = strchr(szVal, '.');
        if (dot == nullptr) {
            QLIBC_LOG(LOG_ERR, "bad version format: '%s'.", szVal);
            return false;
        }
        // Version 1.2 gives 1 and 2; the older 0.90.00 gives 0 and 90, because atoi stops at the
        // second dot.
        pSb->major = atoi(szVal);
        pSb->minor = atoi(dot + 1);
    } else if (strcmp(szKey, "Array UUID") == 0 || strcmp(szKey, "UUID") == 0) {
        // mdadm may add a note in parentheses after the UUID, so the text is cut there and the
        // blanks before the note are dropped.
        std::string uuid(szVal, strcspn(szVal, "("));
        while (!uuid.empty() && (uuid.back() == ' ' || uuid.back() == '\t')) uuid.pop_back();
        qlibc::CopyCut(pSb->uuid, sizeof(pSb->uuid), uuid.c_str());
    } else if (strcmp(szKey, "Raid Devices") == 0) {
        pSb->raidDevices = atoi(szVal);
    } else if (strcmp(szKey, "Raid Level") == 0) {
        pSb->level = LevelBitOf(szVal);
    } else if (strcmp(szKey, "Name") == 0 || strcmp(szKey, "Preferred Minor") == 0) {
        // The last colon separates a host prefix from the number: Name nas:2 gives /dev/md2, and
        // Preferred Minor 3, which has no colon, gives /dev/md3. A name without leading digits at
        // that place gives /dev/md0.
        const char *colon = strrchr(szVal, ':');
        snprintf(pSb->mdPath, sizeof(pSb->mdPath), "/dev/md%d",
                 atoi(colon != nullptr ? colon + 1 : szVal));
    } else if (strcmp(szKey, "Device Role") == 0) {
        static constexpr std::string_view kActive = "Active device ";
        if (std::string_view(szVal).starts_with(kActive)) {
            // "Active device 3" gives role 3. Spares get -1, which no active slot uses, and
            // another role text fails the whole read.
            pSb->role = atoi(szVal + kActive.size());
        } else if (std::string_view(szVal).starts_with("spare")) {
            pSb->role = -1;
        } else {
            QLIBC_LOG(LOG_ERR, "bad device order format: '%s'.", szVal);
            return false;
        }
    } else if (strcmp(szKey, "Events") == 0) {
        pSb->events = atoi(szVal);
    } else if (strcmp(szKey, "Data Offset") == 0) {
        pRead->dataOffset = strtoull(szVal, nullptr, 10);  // "2048 sectors"
    }
    return true;
}

// One output line: false (logged) ends the read as a failure.
bool TakeLine(char *szLine, Read *pRead) {
    // Split at the first colon only, so a value keeps its own: "Name : nas:2" gives the value
    // nas:2, and a UUID keeps all its groups.
    char *colon = strchr(szLine, ':');
    if (colon == nullptr) {
        // Other lines without a colon are headings, blanks or table rows and are passed over.
        if (!std::string_view(szLine).starts_with("this")) return true;
        // The member line of an old superblock: "this <number> ...".
        std::string rest(szLine + 4);
        if (QLIBCStrTrimSpace(rest.data(), nullptr) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to trim val: '%s'.", szLine + 4);
            return false;
        }
        pRead->pSb->role = atoi(rest.c_str());
        return true;
    }
    *colon = '\0';
    // Trimming edits the buffers directly, so the strings' recorded sizes may no longer match the
    // text; from here on they are used as terminated C strings.
    std::string key(szLine), val(colon + 1);
    if (QLIBCStrTrimSpace(key.data(), nullptr) < 0 || QLIBCStrTrimSpace(val.data(), nullptr) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to trim key:'%s' or val: '%s'.", szLine, colon + 1);
        return false;
    }
    return TakePair(key.data(), val.data(), pRead);
}

}  // namespace

namespace drav::storage {

int RaidSuperblockGetWithOffset(const char *szDevice, RAID_SUPERBLOCK *pSb, uint64_t *pDataOffset) {
    if (szDevice == nullptr || pSb == nullptr || !drav::raid::AreDevices({szDevice})) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Without a shell: the device is one argument, and an operand.
    std::string out;
    int status = 0;
    if (!qlibc::proc::CaptureOutput({"/sbin/mdadm", "-E", drav::raid::kEnd, szDevice}, &out,
                                    &status)) {
        QLIBC_LOG(LOG_ERR, "Failed to popen cmd = '%s', errno=%m.",
                  ("/sbin/mdadm -E " + std::string(szDevice) + " 2>/dev/null").c_str());
        return -1;
    }
    Read read = {pSb, 0};
    bool any = false;
    for (std::string_view whole : qlibc::Lines(out)) {
        // A line as a 1024-byte read takes it.
        std::string line(whole.substr(0, 1022));
        any = true;
        if (!TakeLine(line.data(), &read)) return -1;
    }
    // Reported only once every line has parsed. It stays 0 when no Data Offset line was printed,
    // as with old superblocks.
    if (pDataOffset != nullptr) *pDataOffset = read.dataOffset;
    return any ? 1 : 0;
}

}  // namespace drav::storage

int DRAVRaidSuperblockGet(const char *szDevice, RAID_SUPERBLOCK *pSb) {
    return drav::storage::RaidSuperblockGetWithOffset(szDevice, pSb, nullptr);
}
