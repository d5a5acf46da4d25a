// Owners and readers of the library's string containers for tests.
#pragma once

#include <string>
#include <vector>

#include "core/qlibc.h"

namespace testsupport {

// Owns a string list; growing calls take Addr(), since the block moves.
class OwnedList {
  public:
    explicit OwnedList(int cbSize = 0) : p_(QLIBCSzListAlloc(cbSize)) {}
    OwnedList(std::initializer_list<const char *> items, int sortMode = QLIBC_SZLIST_UNSORTED);
    ~OwnedList() { QLIBCSzListFree(p_); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;

    QLIBSZLIST *Get() const { return p_; }
    QLIBSZLIST **Addr() { return &p_; }
    QLIBSZLIST *operator->() const { return p_; }

  private:
    QLIBSZLIST *p_;
};

// The items of a list, in list order; none for no list.
std::vector<std::string> Items(const QLIBSZLIST *p);

// Owns a string hash.
class OwnedHash {
  public:
    explicit OwnedHash(int cbData = 0) : p_(QLIBCSzHashAlloc(cbData)) {}
    ~OwnedHash() { QLIBCSzHashFree(p_); }
    OwnedHash(const OwnedHash &) = delete;
    OwnedHash &operator=(const OwnedHash &) = delete;

    QLIBSZHASH *Get() const { return p_; }
    QLIBSZHASH **Addr() { return &p_; }
    QLIBSZHASH *operator->() const { return p_; }

  private:
    QLIBSZHASH *p_;
};

// The keys of a hash in slot order.
std::vector<std::string> Keys(const QLIBSZHASH *p);

}  // namespace testsupport
