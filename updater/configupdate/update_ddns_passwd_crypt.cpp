#include <strings.h>

#include <cstring>
#include <string>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

// One provider section: its password enciphered and the mark that says so, in one
// section write. A marked section, or one without a password, stays as it is.
void CryptSection(const char *szSection) {
    Hash section;
    if (LoadSection(kDdnsFile, szSection, &section) <= 0) return;
    const char *mark = QLIBCSzHashGetValue(section.p, "passwd_upgraded");
    if (mark != nullptr && strcasecmp(mark, "yes") == 0) return;
    const char *plain = QLIBCSzHashGetValue(section.p, "passwd");
    if (plain == nullptr) return;
    // The stored form is Base64 of a cipher as long as the text, padded.
    std::string crypted(2 * strlen(plain) + 256, '\0');
    if (QLIBCryptSzEncrypt(plain, crypted.data(), static_cast<int>(crypted.size())) == nullptr)
        return;
    if (QLIBCSzHashSetValue(&section.p, "passwd", crypted.c_str()) < 0 ||
        QLIBCSzHashSetValue(&section.p, "passwd_upgraded", "yes") < 0)
        return;
    (void)QLIBCFileSetSection(kDdnsFile, szSection, nullptr, section.p, "\t%s=%s\n");
}

}  // namespace

int UpdateDDNSPasswdCrypt(void) {
    // The sections by their whole names, whatever their length.
    List names;
    if (names.p == nullptr || QLIBCFileEnumSection(kDdnsFile, &names.p) <= 0) return 0;
    for (int i = 0; i < names.p->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.p, i);
        if (name != nullptr) CryptSection(name);
    }
    return 0;
}
