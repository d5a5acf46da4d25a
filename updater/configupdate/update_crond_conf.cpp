#include <sys/stat.h>

#include <string_view>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

// The log clean-up line as the basic expression "/bin/rm -f /var/log/\*.html"
// finds it: a literal star, then any one character before "html".
bool IsLogCleanup(std::string_view line) {
    static constexpr std::string_view kHead = "/bin/rm -f /var/log/*";
    for (size_t at = line.find(kHead); at != std::string_view::npos;
         at = line.find(kHead, at + 1)) {
        std::string_view rest = line.substr(at + kHead.size());
        if (rest.size() >= 5 && rest[0] != '\n' && rest.substr(1, 4) == "html") return true;
    }
    return false;
}

}  // namespace

int UpdateCrondConf(void) {
    static const char kCrontab[] = "/etc/crontab";
    std::string content;
    struct stat st;
    int read = ReadWholeFile(kCrontab, &content, &st);
    if (read < 0) UPDT_LIB_LOG("Failed to remove vacuumdb from crontab.");
    if (read == 0) {
        // Every line, comments included, as a line filter keeps it, ended by a newline.
        std::string kept;
        std::string_view rest(content);
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.find("vacuumdb") != std::string_view::npos || IsLogCleanup(line)) continue;
            kept.append(line).push_back('\n');
        }
        // One rewrite: a failure leaves the crontab whole.
        if (ReplaceFile(kCrontab, kept, 0644) < 0)
            UPDT_LIB_LOG("Failed to remove vacuumdb from crontab.");
    }
    UPDT_LIB_LOG("%s", "UpdateCrondConf");
    return 0;
}
