// The worker of the valid-user lists.
#pragma once

#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::validuser {

// Cleans a NULL-ended array of names against the caches into the caller's
// growable buffer; 0 or -1.
int UserValidListBuild(const char *const *pNames, char **ppOut, int *pcbOut,
                       DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB);

// The same for names already split out of their list.
int ValidListOf(const std::vector<std::string> &names, char **ppOut, int *pcbOut,
                DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB);

}  // namespace drav::validuser
