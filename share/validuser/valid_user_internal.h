// The worker of the valid-user lists.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::validuser {

// What a list is cleaned against: the caches, and the answers about the
// domain and the caches' freshness that every name of every list shares
// while nothing is written. Asked once, they serve every list of a build.
struct Against {
    DRAV_GROUP_DB *groups = nullptr;
    DRAV_USER_DB *users = nullptr;
    bool groupsUnchecked = false;
    bool usersUnchecked = false;
    bool domainNames = false;  // a domain member with Samba enabled
    // Each upper-cased name looked up in the caches so far ("@" first for a
    // group) and its stored form, empty for none: the names of a build's
    // lists repeat from section to section, and the caches stay as asked.
    mutable std::unordered_map<std::string, std::string> stored;
    // Each list text of smb.conf cleaned so far and its cleaned form, for
    // the lists that shares repeat (drav::share::AllocFromSection); looked
    // up by the text as it stands, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    mutable std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> lists;
    // The entry of lists that each of a section's three lists (no-access,
    // write, read) took in the section before: shares mostly repeat them,
    // told by one compare.
    using List = std::pair<const std::string, std::string>;
    mutable std::array<const List *, 3> last{};
};
Against AgainstOf(DRAV_GROUP_DB *pGroupDB, DRAV_USER_DB *pUserDB);

// Cleans a NULL-ended array of names against the caches into the caller's
// growable buffer; 0 or -1.
int UserValidListBuild(const char *const *pNames, char **ppOut, int *pcbOut,
                       const Against &against);

// The same for names already split out of their list.
int ValidListOf(const std::vector<std::string> &names, char **ppOut, int *pcbOut,
                const Against &against);

}  // namespace drav::validuser
