// What the domain user and group list modules share.
#pragma once

#include "service/win/win_internal.h"

namespace drav::win {

// One kind of list: users (type 0) or groups (type 1).
struct ListKind {
    const char *szObject;    // "user" or "group"
    const char *szListBase;  // "/usr/drav/etc/private/domain_user" or "..._group"
    const char *szPidFile;
    const char *szDb;  // "/usr/drav/etc/private/.db.domain_user" or "..._group"
};
// The kind of a type, nullptr for another type.
const ListKind *KindOf(int type);

// A domain name that may form a file name: not empty, without '/' and
// control bytes. Another is logged and skipped.
bool UsableDomainName(const char *szDomain);

// The builder's body in the detached process: fetches the lists of the
// domains, replaces the list files and rebuilds the database; 0 or -1.
int DomainUGListQuery(int type, const QLIBSZLIST *pListDomain);

}  // namespace drav::win
