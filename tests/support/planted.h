// What an account other than root leaves where root later writes: a link, a
// fifo, a folder or a file of its own, made by a forked child that drops to
// that account; and a file of root's that such a plant may aim root at.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "support/fork_child.h"

namespace testsupport {

// The account that plants (nobody).
constexpr uid_t kAccount = 65534;

// A second account, for what it keeps inside the first one's plant.
constexpr uid_t kOtherAccount = 65533;

// Makes the calling process (a forked child) the account for good: its real,
// effective and saved ids, its groups dropped; false when it could not.
bool BecomeAccount(uid_t uid = kAccount);

// Runs body in a forked child as the account (BecomeAccount): the exit
// status as InChild gives it, 125 when the account could not be taken.
int AsAccount(const std::function<int()> &body, uid_t uid = kAccount);

// A program of the account's running from path (whose parent the account
// can write): /bin/sleep copied there by the account and run as the account,
// returned once it runs from that file; killed when the object goes. A gtest
// failure (and null) when it does not run.
std::unique_ptr<RunningChild> RunPlantedProgram(const std::string &path);

// What is planted at a fixed name.
enum class Plant {
    kLink,          // a link to the victim
    kDanglingLink,  // a link to a missing file of the machine (kAimed)
    kFifo,          // a fifo nobody reads
    kHardLink,      // a second name of the victim (root's, one more link)
    kDir,           // a folder of the account's, a link to the victim inside
    kFile,          // a regular file of the account's, its own bytes
};
const char *NameOf(Plant plant);
// Every kind, for a table of cases.
inline constexpr Plant kPlants[] = {Plant::kLink,     Plant::kDanglingLink, Plant::kFifo,
                                    Plant::kHardLink, Plant::kDir,          Plant::kFile};
// Where a dangling link leads: it must stay missing.
constexpr const char *kAimed = "/etc/planted-aim";

// Plants at path (whose parent the account can write) what plant names, aimed
// at victim; a gtest failure when it cannot.
void PlantAt(Plant plant, const std::string &path, const std::string &victim);

// Makes a file of the account's at path (new, mode 0644) that holds content,
// as the account; a gtest failure when it cannot.
void PlantFile(const std::string &path, const std::string &content);

// What root made at a fixed name: a regular file of root's with one link that
// no one else can write.
void ExpectRootsOwnFile(const std::string &path);

// A file of root's outside the place under test: known bytes, mode 0600. In
// /tmp by default, so that a hard link of it can be made there.
class Victim {
  public:
    explicit Victim(std::string path = "/tmp/victim");
    const std::string &Path() const { return path_; }
    // Bytes, mode and owner as made; nothing made at kAimed.
    void ExpectKept() const;
    // Whether its bytes, mode and owner are as made (for an EXPECT_TRUE).
    bool Kept() const;

  private:
    std::string path_;
};

}  // namespace testsupport
