// The binary event-log rings of the old releases become text logs. Each text log
// is written whole through a rewrite (the lines it had, then the converted ones)
// before its ring is removed, so that a run killed at any point loses no event and
// the run after it adds none twice.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/fs.h"
#include "core/cxx/owners.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char kTextDir[] = "/var/log/dravlog";
constexpr const char *const kLogs[] = {"dravsys",  "dravconn",   "dravbackup",
                                       "dravcopy", "dravnetbkp", "dravsur"};
// The ring's header: 8 bytes unused, then the offsets of the oldest record and
// of the end of the newest; records follow.
constexpr size_t kStartOffset = 8;
constexpr size_t kRecordArea = 16;
// The fixed fields of a record's body: level, time, two string lengths, the
// event id, four string lengths.
constexpr size_t kFixedBody = 22;

uint16_t Le16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

const char *LevelWord(uint16_t level) {
    return level == 3 ? "err" : level == 2 ? "warning" : "info";
}

// A ring file's bytes, read as the old writer's file reads went: a length or a
// body that runs past the end is a failed read.
class Ring {
  public:
    explicit Ring(std::string_view bytes) : bytes_(bytes) {}

    // The header's start and end; false when the file is too short to hold them.
    bool Header(int64_t *start, int64_t *end) const {
        if (bytes_.size() < kRecordArea) return false;
        const auto *p = reinterpret_cast<const unsigned char *>(bytes_.data()) + kStartOffset;
        *start = static_cast<int32_t>(Le32(p));
        *end = static_cast<int32_t>(Le32(p + 4));
        return true;
    }
    bool Length(int64_t pos, unsigned *length) const {
        if (pos < 0 || static_cast<uint64_t>(pos) + 2 > bytes_.size()) return false;
        *length = Le16(reinterpret_cast<const unsigned char *>(bytes_.data()) + pos);
        return true;
    }
    // The body of the record of that length at pos.
    bool Body(int64_t pos, unsigned length, std::string_view *body) const {
        const uint64_t from = static_cast<uint64_t>(pos) + 2, size = length - 2;
        if (from + size > bytes_.size()) return false;
        *body = bytes_.substr(from, size);
        return true;
    }

  private:
    std::string_view bytes_;
};

// Converts the records of a ring into out in the order they were written: from
// start on, and after a wrap from the end of the file back to the record area.
void ConvertRing(const Ring &ring, int64_t start, int64_t end, FILE *out) {
    auto convert = [out](std::string_view body) {
        (void)UpdateLogRecordConvert(out, body.data(), body.size());
    };
    unsigned length = 0;
    std::string_view body;
    int64_t pos = start;
    if (start > end) {
        // Up to the end of the file, where the oldest records lie.
        for (;;) {
            if (!ring.Length(pos, &length) || length == 0) break;
            if (length == 1) return;
            if (!ring.Body(pos, length, &body)) break;
            convert(body);
            pos += length;
        }
        if (end == static_cast<int64_t>(kRecordArea)) return;
        pos = kRecordArea;
    }
    if (!ring.Length(pos, &length) || length == 0) return;
    while (pos < end && length > 1) {
        if (!ring.Body(pos, length, &body)) return;
        convert(body);
        pos += length;
        if (!ring.Length(pos, &length) || length == 0) return;
    }
}

// The text lines of a ring file into *lines: 0, or -1 after a log line when its
// header cannot be read (a ring whose records cannot be found is no ring to remove).
int ConvertedLines(const char *szOld, const std::string &bytes, std::string *lines) {
    const Ring ring(bytes);
    int64_t start = 0, end = 0;
    if (!ring.Header(&start, &end) || start < static_cast<int64_t>(kRecordArea)) {
        UPDT_LIB_LOG("Bad log ring header in %s, kept", szOld);
        return -1;
    }
    char *buf = nullptr;
    size_t size = 0;
    qlibc::FilePtr out(open_memstream(&buf, &size));
    if (out == nullptr) {
        UPDT_LIB_LOG("output log file open failed [%d]", errno);
        return -1;
    }
    ConvertRing(ring, start, end, out.get());
    const bool written = fflush(out.get()) == 0;
    out.reset();
    qlibc::MallocPtr<char> owned(buf);
    if (!written) {
        UPDT_LIB_LOG("output log file open failed [%d]", errno);
        return -1;
    }
    lines->assign(buf, size);
    return 0;
}

// One log: the text log gets its lines and the converted ones in one rewrite,
// and the ring goes once they are in place: 0, or -1 when the ring is kept.
int ConvertLog(const char *szName) {
    char oldPath[128], newPath[128];
    (void)snprintf(oldPath, sizeof oldPath, "/var/log/%s.log", szName);
    (void)snprintf(newPath, sizeof newPath, "%s/%s.log", kTextDir, szName);
    if (!qlibc::Exists(oldPath)) return 0;
    UPDT_LIB_LOG("Log Convert %s to %s", oldPath, newPath);
    std::string ring, converted, text;
    struct stat st;
    if (ReadWholeFile(oldPath, &ring, &st) != 0) {
        UPDT_LIB_LOG("input log file open failed [%d]", errno);
        return -1;
    }
    if (ConvertedLines(oldPath, ring, &converted) != 0) return -1;
    const int had = ReadWholeFile(newPath, &text, &st);
    if (had < 0) {
        UPDT_LIB_LOG("output log file open failed [%d]", errno);
        return -1;
    }
    // A text log that already ends with these lines got them from a run that
    // ended before the ring was removed.
    if (had == 1 || !std::string_view(text).ends_with(converted)) {
        if (!text.empty() && !text.ends_with('\n')) text += '\n';
        text += converted;
        if (ReplaceFile(newPath, text) != 0) {
            UPDT_LIB_LOG("Failed to write %s [%d], %s kept", newPath, errno, oldPath);
            return -1;
        }
    }
    if (unlink(oldPath) != 0) {
        UPDT_LIB_LOG("Failed to remove %s [%d]", oldPath, errno);
        return -1;
    }
    return 0;
}

}  // namespace

int UpdateLogRecordConvert(FILE *fp, const void *pBody, size_t cbBody) {
    if (fp == nullptr || pBody == nullptr || cbBody < kFixedBody) return 0;
    const auto *body = static_cast<const unsigned char *>(pBody);
    const size_t sizes[6] = {Le16(body + 6),  Le16(body + 8),  Le16(body + 14),
                             Le16(body + 16), Le16(body + 18), Le16(body + 20)};
    std::string strings[6];
    size_t at = kFixedBody;
    for (int i = 0; i < 6; ++i) {
        if (sizes[i] > cbBody - at) return 0;
        // Each string as far as its first zero, as the old writer's readers saw it.
        strings[i].assign(reinterpret_cast<const char *>(body) + at,
                          strnlen(reinterpret_cast<const char *>(body) + at, sizes[i]));
        at += sizes[i];
    }
    qlibc::MallocPtr<char> text(DRAVLogEventTextGet(Le32(body + 10), "enu", strings[2].c_str(),
                                                    strings[3].c_str(), strings[4].c_str(),
                                                    strings[5].c_str()));
    if (text == nullptr || *text == '\0') return 0;
    const time_t when = static_cast<int32_t>(Le32(body + 2));
    (void)fprintf(fp, "%s\t%s\t%s:\t%s\n", LevelWord(Le16(body)), DRAVLogTimeStrGet(when),
                  strings[1].c_str(), text.get());
    return 0;
}

int UpdateLogConvert(void) {
    if (mkdir(kTextDir, 0700) != 0 && errno != EEXIST) {
        UPDT_LIB_LOG("Failed to create %s [%d]", kTextDir, errno);
        return -1;
    }
    int result = 0;
    for (const char *name : kLogs)
        if (ConvertLog(name) != 0) result = -1;
    return result;
}
