// What the share cache, its writer and the share queries share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/log.h"
#include "drav_share.h"
#include "share/account/account_cache.h"

namespace drav::sharedb {

inline constexpr const char kDefaultDb[] = "/tmp/.db.dravshare.3810";
inline constexpr const char kTempBase[] = "/tmp/.db.dravshare.tmp";
inline constexpr const char kSmbConf[] = "/usr/drav/etc/smb.conf";
inline constexpr const char kSmbConfTmp[] = "/usr/drav/etc/smb.conf.tmp";
// The settings of external disks' shares, kept while their disks are away.
inline constexpr const char kShareRightMap[] = "/usr/drav/etc/share_right.map";

// The stored record: a word of 0, then the image of a 52-byte header of 32-bit
// words (string offsets counted from the image's start), then the strings.
inline constexpr int kImageHeader = 52;
inline constexpr int kValueHeader = 4 + kImageHeader;

// The cache's one file and how it is kept (share/account/account_cache.h).
extern const account::CacheLayout<DRAV_SHARE_DB> kShareCache;

// The key of a share name: its UTF-8 upper case and the NUL, into a buffer of
// 492 bytes; the key length with the NUL, or -1 (logged) when it cannot be made.
inline constexpr int kKeyMax = 492;
int UpperKey(const char *szName, char *szKey,
             std::source_location where = std::source_location::current());

// The length of a record's stored value (DRAVShareDBPack), or -1 (recorded)
// for a record that cannot be stored; the value is written into buf only
// when its cbBuf bytes have room for it.
int PackInto(const DRAVSHARE *pShare, void *buf, int cbBuf);

// Unpacks a stored value of cbValue bytes into the caller's buffer; every
// offset and length is checked against the value first (0x4000).
int Unpack(const void *pValue, int cbValue, DRAVSHARE **ppShare,
           std::source_location where = std::source_location::current());

// DRAVShareDBSet without the checks of what a caller sets
// (drav::share::ConfCarries): for a record read from smb.conf, or one the
// cache held already and gets back (a status bit changed, a failed change or
// deletion undone). Only what the writer can carry is stored
// (drav::share::WriterCarries).
int Put(DRAV_SHARE_DB *pDB, const char *szOldName, const DRAVSHARE *pShare);

// The keys (with their NUL) of the shares that a build stored into a file it
// made, the file's only share records, as hashes in one table: a key not
// among them is not in the file, told without a read; the file is asked for
// one that is (stored before, or of the same hash). smb.conf lists its shares
// mostly in key order: a key beyond every one added is told without a probe,
// and the hashes of such keys go into the table only when a key that is not
// beyond them is asked for, since each probe or placing of a build of many
// shares misses the processor's caches.
class StoredKeys {
  public:
    bool MayHold(std::string_view key);
    void Add(std::string_view key);

  private:
    void Spread();
    void Insert(uint64_t hash);
    void Place(uint64_t hash);

    std::string last_;                 // the greatest key added
    std::vector<uint64_t> ascending_;  // hashes of keys added beyond all before, not in slots_
    std::vector<uint64_t> slots_;      // open addressing; 0 is a free slot
    size_t n_ = 0;
};

// 0 with the miss of DRAVShareDBCheckExists recorded, at its place: a build
// that tells a new name from its own keys leaves the error state that the
// file's answer left.
int NoSuchShare();

// Put of a new name for a record that drav::share::AllocAsRead made (compact
// already: stored as it stands). With stored, the file holds no share but
// those keys, and the key stored is added; without, the file is asked. With
// replace, the record of its name is written over in the one set (kept when
// the new one is refused).
int PutAsRead(DRAV_SHARE_DB *pDB, const DRAVSHARE *pRead, StoredKeys *stored, bool replace = false);

// Builds the cache from smb.conf (DRAVShareDBBuild); fresh: into a file just
// made, which holds no share yet. The stream's read is noted in reads.
int BuildFrom(FILE *fp, DRAV_SHARE_DB *pDB, bool fresh, account::SourceReads *reads);

// The cursor set to the first record; the next read moves on from there.
int Rewind(DRAV_SHARE_DB *pDB, std::source_location where = std::source_location::current());

// Whether a record is a whole USB volume or lies on an eSATA one.
bool IsUSBShare(const DRAVSHARE *pShare);
bool IsSATAShare(const DRAVSHARE *pShare);
// 1 when the share of that name exists and passes the test, else 0.
int NamedShareIs(const char *szName, bool (*test)(const DRAVSHARE *));
// The path of one of a share directory's streams (DRAVEAPathGet, directory
// form): its length, or -1.
int StreamPathGet(const char *szName, const char *szStream, char *szOut, int cbOut);

// Whether the path is the prefix of the attribute at a component boundary.
bool HoldsPath(std::string_view path, std::string_view attr);

// The default share cache the queries keep open.
account::KeptCache<DRAV_SHARE_DB> &KeptShares();

// The kept share cache taken for one query under the Samba-configuration
// lock (qlibc::kSmbLock).
using LockedShareDB = account::LockedCacheOf<DRAV_SHARE_DB, qlibc::kSmbLock, KeptShares>;

// A query run on the locked default cache: its result (a failed release is
// recorded and changes nothing), or -1 when the lock or the open failed.
template <class Query>
int UnderLock(Query &&query) {
    LockedShareDB db;
    if (db.Get() == nullptr) return -1;
    int rc = query(db.Get());
    (void)db.Finish();
    return rc;
}

}  // namespace drav::sharedb
