// What the copy of side files between kinds of file system shares.
#pragma once

#include <string>

#include "core/cxx/function_ref.h"
#include "core/cxx/owners.h"
#include "share/ea/ea_ops_internal.h"

namespace drav::ea {

// A character that FAT forbids in a name.
bool IsFatReserved(char c);

// The raw magic a caller may give as the source's kind: entries of the
// directory form are then judged by a stat of each.
inline constexpr int kRawMagicKind = 0x25521814;
inline constexpr int kCifs = 5;

// Whether the side file at path may be read or removed as one: a regular file
// (lstat) whose "@eaDir", if it lies in one, is a directory and not a link.
bool IsSideFile(const char *szPath);

// EACopyPrepareEADir with the directory's path and its descriptor, open as
// the walk that made it opened it: 0 or -1.
int PrepareEADir(int type, const char *szDst, std::string *pDir, qlibc::Fd *pFd);

// EACopyAdoubleV2 (both paths given), the source read and the destination
// written only through descriptors that follow no link; with dropLink a link
// in the destination's place is unlinked first, else it fails the open.
int CopyAdoubleV2(const char *szSrc, const char *szDst, int mode, bool dropLink);

}  // namespace drav::ea

// The steps of DRAVEACopy. The streams of the file form by pair of kinds:
// 0, or a negative number when something was not carried.
int EACopyStreams(const char *szSrc, const char *szDst, int blMove, int srcType, int dstType);
// One stream file copied as "cp -f" copies it, through the walked "@eaDir"
// (removed at the source on a move, once the copy ended well): 0 or -1.
int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove);
// Makes sure the destination's EA directory of the type exists (the directory
// form is made anew, empty) and gives its path: 0 or -1.
int EACopyPrepareEADir(int type, const char *szDst, char *szOut, int cbOut);
// Native attributes of an HFS+ file into the streams of an ext file: 0 or a
// negative number.
int EACopyXattrToStream(const char *szSrc, const char *szDst);

namespace drav::ea {

// Every native attribute of the source with its value, in the system's order,
// through one buffer that starts at 1 KiB and grows to the largest value: the
// number of values not read (logged) or not taken (visit gave false), or -1
// when the names cannot be listed.
int ForEachXattr(const char *szSrc,
                 const qlibc::FunctionRef<bool(const char *, const char *, int)> &visit);

}  // namespace drav::ea
