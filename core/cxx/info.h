// Whether a key of the system information files is "yes": the defaults file
// through QLIBCINFODefaultIsYes, the live file through LiveIsYes, and answers
// kept for the process that core/cxx/caches.h forgets.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::info {

// QLIBCINFODefaultIsYes's twin for the live file "/etc/dravinfo.conf": whether
// the key's value is "yes" in any case (a longer value, a missing key or file:
// no).
bool LiveIsYes(const char *szKey);

// One such answer asked at its first use and kept for the process (the
// library serves single-threaded processes) until ResetCaches forgets it.
class YesOnce {
  public:
    enum class File { kDefaults, kLive };
    explicit YesOnce(const char *szKey, File file = File::kDefaults);
    ~YesOnce();
    YesOnce(const YesOnce &) = delete;
    YesOnce &operator=(const YesOnce &) = delete;

    bool Get();

  private:
    friend void ResetCaches();

    const char *key_;
    File file_;
    int value_ = -1;  // -1 until asked
    YesOnce *next_;   // every answer of the process, for ResetCaches
};

}  // namespace qlibc::info

#pragma GCC visibility pop
