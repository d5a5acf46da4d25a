#include <strings.h>

#include <cstring>
#include <string>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

// One provider section: its password enciphered and the mark that says so, in one
// section write. A marked section, or one without a password, stays as it is.
void CryptSection(const char *szSection) {
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    if (LoadSection(kDdnsFile, szSection, &section) <= 0) return;
    const char *mark = QLIBCSzHashGetValue(section.get(), "passwd_upgraded");
    if (mark != nullptr && strcasecmp(mark, "yes") == 0) return;
    const char *plain = QLIBCSzHashGetValue(section.get(), "passwd");
    if (plain == nullptr) return;
    // The stored form is Base64 of a cipher as long as the text, padded.
    std::string crypted(2 * strlen(plain) + 256, '\0');
    if (QLIBCryptSzEncrypt(plain, crypted.data(), static_cast<int>(crypted.size())) == nullptr)
        return;
    if (!SetValues(&section, {{"passwd", crypted.c_str()}, {"passwd_upgraded", "yes"}})) return;
    (void)QLIBCFileSetSection(kDdnsFile, szSection, nullptr, section.get(), "\t%s=%s\n");
}

}  // namespace

int UpdateDDNSPasswdCrypt(void) {
    // The sections by their whole names, whatever their length.
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (names == nullptr || QLIBCFileEnumSection(kDdnsFile, qlibc::InOut(names)) <= 0) return 0;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        if (name != nullptr) CryptSection(name);
    }
    return 0;
}
