/*
 * Makes sure snmpd.conf gives the community word read-only access from localhost. With runsnmpd
 * on, the line is appended to the user's file if absent; otherwise that line alone becomes the
 * whole file.
 */
#include <cerrno>

#include "core/cxx/fixed.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSnmpdConf(void) {
    static const char kFile[] = "/usr/drav/etc/snmpd.conf";
    // The model's own community word, "mlwk" unless its defaults name another.
    char word[32] = {0};
    if (QLIBCFileGetKeyValue(kDefaultsFile, "snmp_rocommunity", word, sizeof word, 0) <= 0)
        (void)qlibc::CopyCut(word, sizeof word, "mlwk");
    const std::string line = std::string("rocommunity ") + word + " localhost";

    std::string content;
    if (IsYes(kInfoFile, "runsnmpd")) {
        // The user's configuration stays; the line is added once.
        struct stat st;
        int read = ReadWholeFile(kFile, &content, &st);
        // Stopping here keeps an unread configuration from being replaced by the one line.
        if (read < 0) {
            UPDT_LIB_LOG("fail to open [%s]! errno=%d/%m", kFile, errno);
            return -1;
        }
        // The newline put in front lets the file's first line match; the closing one keeps
        // "rocommunity mlwk localhost2" from matching.
        if (("\n" + content).find("\n" + line + "\n") != std::string::npos) return 0;
        content += "\n" + line + "\n";
    } else {
        content = line + "\n";
    }
    if (ReplaceFile(kFile, content) < 0) {
        UPDT_LIB_LOG("fail to open [%s]! errno=%d/%m", kFile, errno);
        return -1;
    }
    return 0;
}
