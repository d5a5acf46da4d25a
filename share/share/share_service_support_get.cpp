#include "core/cxx/info.h"
#include "share/share/share_internal.h"

namespace {

struct ServiceKey {
    int service;
    qlibc::info::YesOnce answer;  // read once per process
};
ServiceKey gKeys[] = {{0x1, qlibc::info::YesOnce("supportweb")},
                      {0x2, qlibc::info::YesOnce("supportphoto")},
                      {0x4, qlibc::info::YesOnce("supportmediaservice")},
                      {0x8, qlibc::info::YesOnce("netbkp")},
                      {0x10, qlibc::info::YesOnce("supportvigilox")},
                      {0x20, qlibc::info::YesOnce("supportitunes")}};

}  // namespace

int ShareServiceSupportGet(int service) {
    for (ServiceKey &k : gKeys)
        if (k.service == service) return k.answer.Get() ? 1 : 0;
    return 0;
}
