// The PPP daemon's own reader of its secrets files in tests: pppd reads its
// options files and its secrets files word by word with one reader, and it names
// in its message a word that is no option. pppd only reads the file here; it
// needs no device, link or network.
#pragma once

#include <string>

namespace testsupport {

inline constexpr const char *kPppd = "/usr/sbin/pppd";

// Empty when pppd can run, else why a test must skip.
std::string PppdMissing();

// What pppd read from the words of a secrets line after its server.
struct PppdWord {
    bool ok = false;   // pppd read one word there and named it
    std::string word;  // that word
    std::string why;   // what pppd said when it read otherwise
};

// The secret as pppd reads it from rest (the line after its client and server).
// pppd reads rest as the value of an option, then rest again glued to a word that
// no option has, which it names: one word read back whole, and nothing after it.
// "/etc/ppp/options", which pppd reads first, is made empty.
PppdWord PppdSecret(const std::string &rest);

}  // namespace testsupport
