/*
 * Re-encrypts the stored "passwd" of the dravsms section once. The new value and the mark are both
 * set in the loaded hash before a single section write, so they are stored together.
 */
#include <cstring>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateSmsPasswdCrypt(void) {
    static const char kFile[] = "/usr/drav/etc/dravsms.conf";
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    if (LoadSection(kFile, "dravsms", &section) <= 0) return 0;
    // The new form cannot be told from the old one: the mark says it is done.
    const char *mark = QLIBCSzHashGetValue(section.get(), "passwd_upgraded");
    if (mark != nullptr && strcasecmp(mark, "yes") == 0) return 0;
    const char *stored = QLIBCSzHashGetValue(section.get(), "passwd");
    // With no password, or one of 4095 bytes or more, the step ends with 0 and leaves the mark
    // unset.
    if (stored == nullptr || strlen(stored) >= 4095) return 0;
    std::string current(8192, '\0');
    if (ReencryptOldPassword(stored, current.data(), static_cast<int>(current.size())) < 0)
        return -1;
    if (!SetValues(&section, {{"passwd", current.c_str()}, {"passwd_upgraded", "yes"}}) ||
        QLIBCFileSetSection(kFile, "dravsms", nullptr, section.get(), kQuotedPair) != 1) {
        UPDT_LIB_LOG("QLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
