// What the record-database layer tells its callers beyond the C API.
#pragma once

#pragma GCC visibility push(default)

namespace qlibc::bdb {
// How many record writes and deletions this process has asked of any handle
// so far: what a handle answers can have changed since a count only when the
// count moved or its file did (its pages are written later).
unsigned long WritesAsked();
}  // namespace qlibc::bdb

#pragma GCC visibility pop
