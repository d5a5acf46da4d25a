// Owners and readers of the library's string containers for tests.
#pragma once

#include <string>
#include <vector>

#include "core/qlibc.h"

namespace testsupport {

// Owns a string list; growing calls take Addr(), since the block moves.
class OwnedList {
  public:
    explicit OwnedList(int cbSize = 0) : m_p(QLIBCSzListAlloc(cbSize)) {}
    OwnedList(std::initializer_list<const char *> items, int sortMode = QLIBC_SZLIST_UNSORTED);
    ~OwnedList() { QLIBCSzListFree(m_p); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;

    QLIBSZLIST *Get() const { return m_p; }
    QLIBSZLIST **Addr() { return &m_p; }
    QLIBSZLIST *operator->() const { return m_p; }

  private:
    QLIBSZLIST *m_p;
};

// The items of a list, in list order.
std::vector<std::string> Items(const QLIBSZLIST *p);

// Owns a string hash.
class OwnedHash {
  public:
    explicit OwnedHash(int cbData = 0) : m_p(QLIBCSzHashAlloc(cbData)) {}
    ~OwnedHash() { QLIBCSzHashFree(m_p); }
    OwnedHash(const OwnedHash &) = delete;
    OwnedHash &operator=(const OwnedHash &) = delete;

    QLIBSZHASH *Get() const { return m_p; }
    QLIBSZHASH **Addr() { return &m_p; }
    QLIBSZHASH *operator->() const { return m_p; }

  private:
    QLIBSZHASH *m_p;
};

// The keys of a hash in slot order.
std::vector<std::string> Keys(const QLIBSZHASH *p);

}  // namespace testsupport
