/*
 * Keeps the process's remembered yes/no answers and fills and resets them. YesOnce objects link
 * themselves into a list, so that ResetCaches can set each back to unknown along with the three
 * globals. AskDefaultsOnce runs the key reader program at most once per cache until a reset, while
 * YesOnce::Get asks through library calls.
 */
#include <cstring>
#include <strings.h>

#include "core/cxx/child.h"
#include "core/cxx/info.h"
#include "core/cxx/names.h"
#include "core/info/info_internal.h"

namespace qlibc::info {

YesCache g_supportRaid = {false, 0};
YesCache g_supportRaidGroup = {false, 0};
int g_supportSas = -1;

namespace {
// constinit sets the head before any constructor runs, so a static YesOnce in another file can
// link itself in whatever the initialisation order.
constinit YesOnce *g_yesAnswers = nullptr;
}  // namespace

YesOnce::YesOnce(const char *szKey, File file) : key_(szKey), file_(file), next_(g_yesAnswers) {
    g_yesAnswers = this;
}

// Unlinks the object, or ResetCaches would write to a destroyed one. p points at the link itself,
// so the head needs no special case.
YesOnce::~YesOnce() {
    for (YesOnce **p = &g_yesAnswers; *p != nullptr; p = &(*p)->next_)
        if (*p == this) {
            *p = next_;
            break;
        }
}

bool YesOnce::Get() {
    // Negative means not asked yet; a "no" is stored as 0 and so is not asked again.
    if (value_ < 0)
        value_ =
            (file_ == File::kLive ? LiveIsYes(key_) : QLIBCINFODefaultIsYes(key_) == 1) ? 1 : 0;
    return value_ == 1;
}

void ResetCaches() {
    g_supportRaid = {false, 0};
    g_supportRaidGroup = {false, 0};
    g_supportSas = -1;
    for (YesOnce *p = g_yesAnswers; p != nullptr; p = p->next_) p->value_ = -1;
}

namespace {

// Runs the key reader without a shell and gives the first bytes of its answer;
// false when it cannot be started.
bool RunKeyReader(const char *szKey, char *out, size_t cbOut) {
    const char *argv[] = {"/bin/get_key_value", kDefaultsFile, szKey, nullptr};
    std::string answer;
    // The exit status is not checked: a reader that ran is judged by its output alone.
    int status;
    if (!qlibc::proc::CaptureOutput(argv[0], const_cast<char *const *>(argv), &answer, &status,
                                    cbOut))
        return false;
    answer.copy(out, cbOut);
    return true;
}

}  // namespace

int AskDefaultsOnce(YesCache *cache, const char *szKey) {
    if (cache->filled) return cache->value;
    // Filled before asking: a failure reads as "no" for the rest of the process.
    cache->filled = true;
    // copy() adds no terminator; with at most 7 bytes taken, the eighth stays zero and ends the
    // string.
    char answer[8] = {};
    if (!RunKeyReader(szKey, answer, 7)) {
        QLIBC_LOG(LOG_ERR, "Failed to popen cmd = '%s %s %s', errno=%m", "/bin/get_key_value",
                  kDefaultsFile, szKey);
        return 0;
    }
    cache->value = strncasecmp(answer, "yes", 3) == 0 ? 1 : 0;
    return cache->value;
}

bool TmpCopyPath(const char *szKey, std::string *path) {
    bool plain = names::IsComponent(szKey);
    *path = std::string("/tmp/") + szKey;
    // The limit leaves room for the terminator: "/tmp/" takes 5 bytes, so a key may have at most
    // 58.
    return QLIBC_CHECK_ARG(plain, "no '/', \".\" or \"..\" in szKey") &&
           QLIBC_CHECK_ARG(path->size() < 64, "sizeof(szPath) > strlen(\"/tmp/\") + strlen(szKey)");
}

}  // namespace qlibc::info
