// What the walks of core/dirs share and no caller sees.
#pragma once

namespace qlibc::dirs {

// The first failure of a walk that goes on past it: its errno is the one the
// caller gets.
struct FirstError {
    int err = 0;
    void Note(int e) {
        if (err == 0) err = e;
    }
};

}  // namespace qlibc::dirs
