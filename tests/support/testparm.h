// Samba's own reader of smb.conf in tests: what the real testparm makes of a
// list parameter. testparm only reads the file; it needs no daemon or network.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char *kTestparm = "/usr/bin/testparm";

// Empty when testparm can run, else why a test must skip.
std::string TestparmMissing();

// What Samba read for one list parameter of one section.
struct SambaList {
    bool ok = false;      // testparm ran and exited with 0
    std::string why;      // its status and messages when it did not
    std::string printed;  // the line it printed
    std::vector<std::string> entries;
};

// testparm prints a list as its entries separated by blanks, an entry that
// holds a blank in double quotes; the entries are read back from that.
SambaList TestparmList(const std::string &conf, const std::string &section,
                       const std::string &parameter);

// What Samba read for one string parameter of one section: the value it uses,
// without the double quotes at its ends that its string parameters drop
// (all of them there, unless a double quote remains inside: then none).
struct SambaValue {
    bool ok = false;
    std::string why;
    std::string value;
};
SambaValue TestparmValue(const std::string &conf, const std::string &section,
                         const std::string &parameter);

}  // namespace testsupport
