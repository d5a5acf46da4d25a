// File systems a test mounts, unmounted in reverse order at the end.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class Mounts {
  public:
    Mounts() = default;
    ~Mounts() { UnmountAll(); }
    Mounts(const Mounts &) = delete;
    Mounts &operator=(const Mounts &) = delete;

    // The device at the path (made as needed), without access-time updates.
    void Mount(const char *dev, const char *at, const char *type);
    // A tmpfs of sizeMiB at the path.
    void Tmpfs(const char *source, const char *at, unsigned sizeMiB);
    void UnmountAll();

  private:
    std::vector<std::string> mounted_;
};

}  // namespace testsupport
