// What the walks of core/dirs share and no caller sees.
#pragma once

#include <string_view>

namespace qlibc::dirs {

// An absolute path's parent ("/" for a top entry) and last component, trailing
// '/' skipped; false (errno EINVAL) for a relative path, "/" or a last part
// that is not a component.
bool SplitLast(std::string_view path, std::string_view *pParent, std::string_view *pName);

// The first failure of a walk that goes on past it: its errno is the one the
// caller gets.
struct FirstError {
    int err = 0;
    void Note(int e) {
        if (err == 0) err = e;
    }
};

}  // namespace qlibc::dirs
