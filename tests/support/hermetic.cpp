/*
 * Lays each listed tree through sandbox::LayHermetic and removes each absent path, reporting a
 * failure without stopping, so that the remaining roots are still handled.
 */
#include "support/hermetic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "sandbox/hermetic.h"

namespace testsupport {

void HermeticRoots::Lay() const {
    for (const std::string &dir : trees) {
        const std::string failed = sandbox::LayHermetic("", dir);
        if (!failed.empty()) ADD_FAILURE() << failed;
    }
    for (const std::string &path : absent) {
        std::error_code ec;
        // A path that does not exist is no error for remove_all, so a root already absent passes.
        std::filesystem::remove_all(path, ec);
        if (ec) ADD_FAILURE() << "remove " << path << ": " << ec.message();
    }
}

HermeticRoots::operator std::vector<std::string>() const {
    std::vector<std::string> all = trees;
    all.insert(all.end(), absent.begin(), absent.end());
    return all;
}

}  // namespace testsupport
