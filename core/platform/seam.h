// A seam stands for a kernel interface that this machine lacks (or must never
// touch) as a table of operation functions. Each seam keeps its tables in one
// Seam holder: the real table is the default; when the directory
// kMachineFixtureDir exists the fixture's table answers instead, so that a
// sandboxed appliance never reaches the real machine; a test may install a
// table of its own over both. A seam's header gives the table in force as
// X(), and SetX() over Install where a test installs one.
#pragma once

#include <string>
#include <utility>

#pragma GCC visibility push(default)

namespace qlibc::platform {

inline constexpr const char kMachineFixtureDir[] = "/.machine-fixture";

// True when the fixture directory exists. Asked at every use, so that a
// fixture made after the first call counts.
bool MachineFixturePresent();

// A fixture's file: szName under kMachineFixtureDir.
std::string FixturePath(const char *szName);
// Appends one line to the fixture's "calls" file, for the test to read.
void FixtureRecord(const std::string &line);

template <class Ops>
class Seam {
  public:
    // pFixture nullptr: the real table is safe here and answers under a fixture too.
    constexpr Seam(const Ops &real, const Ops *pFixture) : real_(real), fixture_(pFixture) {}

    // The table in force: the installed one, else the fixture's when the
    // fixture directory exists, else the real one.
    const Ops &Current() const {
        if (installed_ != nullptr) return *installed_;
        return fixture_ != nullptr && MachineFixturePresent() ? *fixture_ : real_;
    }

    // Installs another table (tests); nullptr restores the choice above.
    // Returns the previous one.
    const Ops *Install(const Ops *pOps) { return std::exchange(installed_, pOps); }

  private:
    const Ops &real_;
    const Ops *fixture_;
    const Ops *installed_ = nullptr;
};

}  // namespace qlibc::platform

#pragma GCC visibility pop
