// The record database.
#include <db_185.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "support/bdb_records.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

using testsupport::BdbGet;
using testsupport::BdbSet;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::Record;
using testsupport::WriteFile;

namespace {

// A key as callers write them: the text with its NUL.
std::string K(const std::string &s) {
    // The size() + 1 takes in the terminator that c_str() guarantees, so K("user") is 5 bytes
    // long. Raw calls on such a key must pass that same length, or they ask for a different key.
    return std::string(s.c_str(), s.size() + 1);
}

// An existing file at the path is opened and kept, not emptied, so each test uses its own name. A
// failed open is recorded here but still returns null: EXPECT lets the helper return a value, and
// the caller must stop with its own ASSERT_NE.
QLIBBDB *OpenNew(const std::string &path, int dup = 0) {
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT, dup);
    EXPECT_NE(db, nullptr) << path << " 0x" << std::hex << QLIBCErrGet();
    return db;
}

// One walk as callers make it: the first read in `first`, the rest in `next`.
std::vector<Record> Walk(QLIBBDB *db, int first, int next, int skip, const std::string &from = "") {
    EXPECT_EQ(QLIBCBdbCursorSetType(db, first), 0);
    // The limit of 1 makes this a single positioned read. It has to end before the mode changes,
    // because the second walk goes on from the record where this one left the cursor.
    std::vector<Record> out = testsupport::BdbWalk(db, skip, from, 1);
    // With no first record there is nothing to go on from, so the handle stays in a mode that the
    // first read left, not in `next`.
    if (out.empty()) return out;
    EXPECT_EQ(QLIBCBdbCursorSetType(db, next), 0);
    std::vector<Record> rest = testsupport::BdbWalk(db, skip);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Only the first byte decides: "#A" is internal, "~#" is not. The test for an empty key comes
// first because such a key has no first byte to look at.
bool IsInternal(const std::string &k) {
    return !k.empty() && k[0] == '#';
}

// What the database must hold: keys in byte order, duplicates in insertion order.
class Model {
  public:
    explicit Model(bool dup) : dup_(dup) {}
    // Erasing first turns the insert into a replacement. With duplicates on, "user" set to "a" and
    // then "b" leaves two records, while a key that begins with '#' set twice leaves one, holding
    // the second value.
    void Set(const std::string &k, const std::string &v) {
        if (!dup_ || IsInternal(k)) m_.erase(k);
        m_.emplace(k, v);  // after the equal keys already there
    }
    // Among equal keys lower_bound gives the one inserted first, which is the record the database
    // must return too. A missing key leaves *v untouched.
    bool Get(const std::string &k, std::string *v) const {
        auto it = m_.lower_bound(k);
        if (it == m_.end() || it->first != k) return false;
        *v = it->second;
        return true;
    }
    // Erasing by key removes all duplicates of it at once, so the database's delete is held to the
    // same: a single call, after which the key is gone.
    bool Delete(const std::string &k) { return m_.erase(k) > 0; }
    // A start key need not exist: the walk begins at the first key not below it, and is empty when
    // the start lies past the last key. A null `from` means the whole map.
    std::vector<Record> Forward(int skip, const std::string *from = nullptr) const {
        std::vector<Record> out;
        for (auto it = from ? m_.lower_bound(*from) : m_.begin(); it != m_.end(); ++it)
            if (!skip || !IsInternal(it->first)) out.emplace_back(*it);
        return out;
    }
    // Walking the map backward also turns round the order within equal keys: values "a", "b" put
    // under one key come out as "b", "a".
    std::vector<Record> Reverse(int skip) const {
        std::vector<Record> out;
        for (auto it = m_.rbegin(); it != m_.rend(); ++it)
            if (!skip || !IsInternal(it->first)) out.emplace_back(*it);
        return out;
    }
    const std::multimap<std::string, std::string> &Map() const { return m_; }

  private:
    bool dup_;
    // std::string compares its characters as unsigned bytes, so a key starting with 0xff sorts
    // last here, as byte order requires, even where char is signed.
    std::multimap<std::string, std::string> m_;
};

// Both ends are included: lo 1 and hi 200 give 1 + rng() % 200, that is 1 to 200 bytes. Callers
// pass at least 1 for lo, since the database refuses empty values.
std::string RandomBytes(std::mt19937 &rng, size_t lo, size_t hi) {
    std::string s(lo + rng() % (hi - lo + 1), '\0');
    for (auto &c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Runs three walks with internal records shown and three with them skipped. It draws from the
// caller's generator, so adding or removing a draw here changes all the operations that follow in
// the random test.
void CheckWalks(QLIBBDB *db, const Model &model, std::mt19937 &rng, const std::string &where) {
    for (int skip = 0; skip <= 1; skip++) {
        EXPECT_EQ(Walk(db, QLIBBDB_CURSOR_FIRST, QLIBBDB_CURSOR_NEXT, skip), model.Forward(skip))
            << where << " forward skip=" << skip;
        EXPECT_EQ(Walk(db, QLIBBDB_CURSOR_LAST, QLIBBDB_CURSOR_PREV, skip), model.Reverse(skip))
            << where << " reverse skip=" << skip;
        // A random start of 1 to 3 bytes will often match no stored key, which tests that a
        // positioned read lands on the next greater one.
        std::string from = RandomBytes(rng, 1, 3);
        EXPECT_EQ(Walk(db, QLIBBDB_CURSOR_SET, QLIBBDB_CURSOR_NEXT, skip, from),
                  model.Forward(skip, &from))
            << where << " from skip=" << skip;
    }
}

}  // namespace

// Random puts, gets, deletes and walks in every mode against a model, with and
// without duplicate keys, across close and reopen.
TEST(Bdb, RandomOperationsMatchAModel) {
    for (int dup = 0; dup <= 1; dup++) {
        // Fixed seeds, 1234 and 1235, make a failing operation number repeat on the next run.
        std::mt19937 rng(1234 + static_cast<unsigned>(dup));
        std::vector<std::string> keys;
        // The length is given because the text starts with a NUL, at which the plain constructor
        // would stop. The bytes sit at both ends of the range and around '#', where ordering
        // mistakes would show.
        const std::string alphabet("\x00\x01#!Aa~\xff", 8);
        for (int i = 0; i < 40; i++) {
            std::string k;
            size_t n = 1 + rng() % 5;
            for (size_t j = 0; j < n; j++) k += alphabet[rng() % alphabet.size()];
            // Makes at least five of the 40 keys internal, those at 0, 8, 16, 24 and 32. Others
            // may start with '#' by chance.
            if (i % 8 == 0) k[0] = '#';
            keys.push_back(k);
        }
        std::string path = "/tmp/model" + std::to_string(dup) + ".db";
        QLIBBDB *db = OpenNew(path, dup);
        ASSERT_NE(db, nullptr);
        // A fresh handle reads from the first record.
        EXPECT_TRUE(testsupport::BdbWalk(db, 0).empty());
        // The empty walk must have ended because there were no records, not through some other
        // failure, and the code tells the two apart.
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_DBEND);
        Model model(dup != 0);
        for (int op = 1; op <= 3000; op++) {
            const std::string &k = keys[rng() % keys.size()];
            std::string where = "dup=" + std::to_string(dup) + " op=" + std::to_string(op);
            // Out of ten draws, 0 to 4 put, 5 and 6 get, 7 and 8 delete, and 9 compares complete
            // walks. Puts outnumber deletes so that the database fills up.
            unsigned pick = rng() % 10;
            if (pick < 5) {
                std::string v = RandomBytes(rng, 1, 200);
                ASSERT_EQ(BdbSet(db, k, v), 0) << where;
                model.Set(k, v);
            } else if (pick < 7) {
                std::string got, want;
                // The code is cleared before the call, so a NOTFOUND seen below cannot be left
                // over from an earlier operation.
                QLIBCErrSet(0);
                bool found = BdbGet(db, k, &got);
                ASSERT_EQ(found, model.Get(k, &want)) << where;
                if (found) {
                    EXPECT_EQ(got, want) << where;
                } else {
                    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND) << where;
                }
            } else if (pick < 9) {
                // The model deletes first because its answer, whether the key was there, decides
                // which result the database must give.
                bool had = model.Delete(k);
                QLIBCErrSet(0);
                ASSERT_EQ(QLIBCBdbDelete(db, k.data(), static_cast<int>(k.size())), had ? 0 : -1)
                    << where;
                if (!had) {
                    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND) << where;
                }
            } else {
                CheckWalks(db, model, rng, where);
            }
            // Happens at operations 1000, 2000 and 3000. The reopen leaves out O_CREAT, so it has
            // to find the file just closed, and passes the same dup setting as the first open.
            if (op % 1000 == 0) {
                ASSERT_EQ(QLIBCBdbClose(db), 0);
                db = QLIBCBdbOpen(path.c_str(), O_RDWR, dup);
                ASSERT_NE(db, nullptr);
                EXPECT_EQ(testsupport::BdbWalk(db, 0), model.Forward(0)) << where;
            }
        }
        CheckWalks(db, model, rng, "end");
        EXPECT_EQ(QLIBCBdbClose(db), 0);
    }
}

TEST(Bdb, CursorSkipsInternalRecordsAndEveryWalkEnds) {
    QLIBBDB *db = OpenNew("/tmp/skip.db");
    ASSERT_NE(db, nullptr);
    // '#' is 0x23, 'a' 0x61, 'z' 0x7a and '~' 0x7e, so "~#" sorts last, after "zz". It is an
    // ordinary key, since its '#' is not the first byte.
    for (const char *k : {"#A", "#B", "a", "b", "c", "~#"}) ASSERT_EQ(BdbSet(db, K(k), "v"), 0);
    ASSERT_EQ(BdbSet(db, K("zz"), "last"), 0);
    ASSERT_EQ(BdbSet(db, K("#~"), "internal"), 0);  // '#' sorts between "!" and "a"

    // Mode 2 with skipping reads on in mode 4.
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_FIRST), 0);
    auto first = testsupport::BdbWalk(db, 1, "", 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, K("a"));
    // The skipping read had to step past "#A", "#B" and "#~" to reach "a", and it leaves the
    // handle in the mode for going on. No caller set this mode.
    EXPECT_EQ(db->cursorMode, QLIBBDB_CURSOR_NEXT);
    // Mode 3 with skipping: the last record is ordinary, the mode stays.
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_LAST), 0);
    EXPECT_EQ(testsupport::BdbWalk(db, 1, "", 1)[0].first, K("~#"));
    EXPECT_EQ(db->cursorMode, QLIBBDB_CURSOR_LAST);

    // A positioned read that lands on an internal record moves on forward: read
    // again, it would give the same record for ever.
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_SET), 0);
    // The start key is the single byte '#', without a NUL, so it sorts before "#A" and the read
    // lands on that internal record. The limit of 100 stops a walk that would repeat itself.
    auto walk = testsupport::BdbWalk(db, 1, "#", 100);
    std::vector<std::string> got;
    for (const auto &r : walk) got.push_back(r.first);
    EXPECT_EQ(got, (std::vector<std::string>{K("a"), K("b"), K("c"), K("zz"), K("~#")}));
    EXPECT_EQ(db->cursorMode, QLIBBDB_CURSOR_NEXT);

    // Past the end: 0xB500, and again 0xB500 (no wrap to the start).
    for (int i = 0; i < 2; i++) {
        // Cleared on each round, so the second round proves that the read past the end reports the
        // code again.
        QLIBCErrSet(0);
        void *k = nullptr, *v = nullptr;
        int ck = 0, cv = 0;
        EXPECT_EQ(QLIBCBdbCursorGet(db, 0, &k, &ck, &v, &cv), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_DBEND);
        QLIBCBdbFree(k);
        QLIBCBdbFree(v);
    }
    // A walk backward from the start ends likewise.
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_FIRST), 0);
    // One read puts the cursor on the first record, so the step back that follows has nowhere to
    // go.
    ASSERT_EQ(testsupport::BdbWalk(db, 0, "", 1).size(), 1u);
    ASSERT_EQ(QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_PREV), 0);
    EXPECT_TRUE(testsupport::BdbWalk(db, 0).empty());
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_DBEND);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

TEST(Bdb, ValuesAreStoredScrambledAndReadBackPlain) {
    QLIBBDB *db = OpenNew("/tmp/scr.db");
    ASSERT_NE(db, nullptr);
    const std::string value = "a very recognisable value that must not be in the file 0123456789";
    ASSERT_EQ(BdbSet(db, K("user"), value), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    std::string file = ReadFile("/tmp/scr.db");
    EXPECT_EQ(file.find(value), std::string::npos);
    // K adds the NUL to the search, so this also shows that the terminator is stored as part of
    // the key.
    EXPECT_NE(file.find(K("user")), std::string::npos);  // keys are stored raw
    // What is there is the scrambled value, of the same length.
    std::string scrambled(value.size(), '\0');
    DBT in;
    ASSERT_EQ(QLIBCBdbDbtSet(&in, value.data(), static_cast<int>(value.size())), 0);
    // On the way in, room is the space in the output buffer. A value needs exactly its own length,
    // because scrambling does not make it longer.
    int room = static_cast<int>(value.size());
    ASSERT_EQ(QLIBCBdbDbtEncode(&in, scrambled.data(), &room), 0);
    EXPECT_EQ(room, static_cast<int>(value.size()));
    EXPECT_NE(file.find(scrambled), std::string::npos);
    // The same routine unscrambles.
    std::string back(value.size() + 4, 'x');
    ASSERT_EQ(QLIBCBdbDbtSet(&in, scrambled.data(), static_cast<int>(scrambled.size())), 0);
    room = static_cast<int>(back.size());
    ASSERT_EQ(QLIBCBdbDbtEncode(&in, back.data(), &room), 0);
    // The buffer had four bytes more than the value, filled with 'x'. They come back as NULs, so
    // the routine clears the room it does not need.
    EXPECT_EQ(back, value + std::string(4, '\0'));
    testsupport::LogCapture log;
    // Three bytes cannot hold the value: the call must fail and log it, not write a shortened
    // result.
    room = 3;
    EXPECT_EQ(QLIBCBdbDbtEncode(&in, back.data(), &room), -1);
    EXPECT_TRUE(log.Has("bdb_dbt_encode\\.cpp:[0-9]+ iLen is not enough!!"));

    db = QLIBCBdbOpen("/tmp/scr.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    std::string got;
    ASSERT_TRUE(BdbGet(db, K("user"), &got));
    EXPECT_EQ(got, value);
    // The get buffer grows and shrinks its length with the values.
    ASSERT_EQ(BdbSet(db, K("big"), std::string(5000, 'b')), 0);
    void *buf = nullptr;
    int cb = 0;
    // The length 5 is the four letters of "user" and the NUL. buf starts out null and goes into
    // the second get as the first one left it, so a single free at the end is enough.
    ASSERT_EQ(QLIBCBdbGet(db, K("user").data(), 5, &buf, &cb), 0);
    EXPECT_EQ(cb, static_cast<int>(value.size()));
    ASSERT_EQ(QLIBCBdbGet(db, K("big").data(), 4, &buf, &cb), 0);
    EXPECT_EQ(std::string(static_cast<char *>(buf), static_cast<size_t>(cb)),
              std::string(5000, 'b'));
    QLIBCBdbFree(buf);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

// The scrambler's key comes from the same setting as the string cipher's.
TEST(Bdb, ScramblerKeyComesFromTheKeyFile) {
    QLIBBDB *db = OpenNew("/tmp/key.db");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(BdbSet(db, K("k"), "secret value"), 0);
    std::string got;
    WriteFile("/etc.defaults/dravcrypt.conf", "bdb_cipher_text=\"other\"\nbdb_cipher_salt=oT\n",
              0600);
    // The handle stays open while the key file changes. The reset comes after each change and
    // before the next read or write, which then have to work with the new key.
    qlibc::bdb::ScramblerReset();
    ASSERT_TRUE(BdbGet(db, K("k"), &got));
    // A get under the wrong key still succeeds and gives different bytes: nothing in the record
    // tells the reader that the key does not fit.
    EXPECT_NE(got, "secret value");  // written under the built-in key
    ASSERT_EQ(BdbSet(db, K("k2"), "under the file's key"), 0);
    ASSERT_TRUE(BdbGet(db, K("k2"), &got));
    EXPECT_EQ(got, "under the file's key");

    WriteFile("/etc.defaults/dravcrypt.conf", "bdb_cipher_salt=\"#bad\"\n", 0600);
    qlibc::bdb::ScramblerReset();
    QLIBCErrSet(0);
    // A key file with a salt that is refused makes puts and gets fail. They do not fall back to
    // the built-in key, which would store records that the configured key could not read.
    EXPECT_EQ(BdbSet(db, K("k3"), "x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BADTEXT);
    EXPECT_FALSE(BdbGet(db, K("k"), &got));
    // Without the file the built-in key is in force again, and the first record reads back because
    // the gets in between changed nothing in it.
    ASSERT_EQ(unlink("/etc.defaults/dravcrypt.conf"), 0);
    qlibc::bdb::ScramblerReset();
    ASSERT_TRUE(BdbGet(db, K("k"), &got));
    EXPECT_EQ(got, "secret value");
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

TEST(Bdb, OpenSetsTheModeAndTheFirstCursorMode) {
    // With no mask in the process, the permission bits seen below come from the open itself.
    umask(0);
    QLIBBDB *db = OpenNew("/tmp/mode.db");
    ASSERT_NE(db, nullptr);
    struct stat st;
    ASSERT_EQ(stat("/tmp/mode.db", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // never writable by others
    // A file that others may write loses that; a stricter one stays as it is.
    for (auto [before, after] : {std::pair{0666u, 0644u}, {0600u, 0600u}, {0777u, 0644u}}) {
        ASSERT_EQ(chmod("/tmp/mode.db", before), 0);
        QLIBBDB *again = QLIBCBdbOpen("/tmp/mode.db", O_RDWR, 0);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(stat("/tmp/mode.db", &st), 0);
        // The expected mode in each row equals before & 0644: 0777 becomes 0644, losing its
        // execute bits as well, and 0600 stays 0600.
        EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
        EXPECT_EQ(QLIBCBdbClose(again), 0);
    }
    // No call has set a mode on this handle, so this is the one a new handle starts in.
    EXPECT_EQ(db->cursorMode, QLIBBDB_CURSOR_NEXT);
    // The descriptor of the underlying database must be closed on exec, so that programs started
    // by the process do not inherit it.
    EXPECT_NE(fcntl(db->db->fd(db->db), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

// Only a file of a foreign format is removed; no other failure touches a file.
TEST(Bdb, OpenFailuresAndWhatIsRemoved) {
    testsupport::LogCapture log;
    // A valid database with several pages, to be damaged below.
    QLIBBDB *db = OpenNew("/tmp/good.db");
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(BdbSet(db, K("key" + std::to_string(i)), std::string(100, 'v')), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    std::string good = ReadFile("/tmp/good.db");
    // The cuts below, at 5000 and 4096 bytes, only damage the file if it is longer than that.
    ASSERT_GT(good.size(), 16384u);
    WriteFile("/tmp/text.db", "name=value\nnot a database at all\n");
    WriteFile("/tmp/empty.db", "");
    WriteFile("/tmp/cut.db", good.substr(0, 5000));  // not a whole number of pages
    testsupport::MakeDirs("/tmp/dir.db");

    struct Case {
        const char *path;
        int flags;
        int code;
        bool removed;
    } cases[] = {
        {"/tmp/text.db", O_RDWR, QLIBC_E_DBFORMAT, true},
        {"/tmp/empty.db", O_RDWR, QLIBC_E_DBFORMAT, true},
        {"/tmp/cut.db", O_RDWR, QLIBC_E_OPEN, false},
        {"/tmp/good.db", 0x7fffffff, QLIBC_E_OPEN, false},  // flags the engine refuses
        {"/tmp/dir.db", O_RDWR, QLIBC_E_OPEN, false},
        {"/tmp/missing.db", O_RDWR, QLIBC_E_NOENT, false},
    };
    for (const auto &c : cases) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCBdbOpen(c.path, c.flags, 0), nullptr) << c.path;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.path;
        // Checked both ways: a removed file must be logged as such, and for the other cases the
        // message must be absent.
        EXPECT_EQ(log.Has(".*\\[" + std::string(c.path) + "\\] format error, remove it\\."),
                  c.removed)
            << c.path;
        if (c.removed) {
            EXPECT_FALSE(Exists(c.path)) << c.path;
        }
    }
    EXPECT_TRUE(log.Has("bdb_open\\.cpp:[0-9]+ errno=22/Invalid argument, dbopen failed\\."));
    // A failed open must leave these two byte for byte as they were, which says more than that
    // they still exist.
    EXPECT_EQ(ReadFile("/tmp/cut.db"), good.substr(0, 5000));
    EXPECT_EQ(ReadFile("/tmp/good.db"), good);
    // A foreign file that was removed starts afresh on the next open with create.
    db = OpenNew("/tmp/text.db");
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(testsupport::BdbWalk(db, 0).empty());
    EXPECT_EQ(QLIBCBdbClose(db), 0);

    // Cut at a page boundary, the file opens; reads of the missing pages fail
    // with a code and the walk ends.
    WriteFile("/tmp/paged.db", good.substr(0, 4096));
    db = QLIBCBdbOpen("/tmp/paged.db", O_RDWR, 0);
    // Either outcome is accepted for a file cut at a page boundary; the checks inside apply only
    // when the open succeeds.
    if (db != nullptr) {
        QLIBCErrSet(0);
        std::string got;
        EXPECT_FALSE(BdbGet(db, K("key1"), &got));
        EXPECT_NE(QLIBCErrGet(), 0);
        EXPECT_LT(testsupport::BdbWalk(db, 0).size(), 300u);
        (void)QLIBCBdbClose(db);
    }

    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbOpen(nullptr, O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbOpen("", O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
}

TEST(Bdb, ArgumentAndMissingKeyFailures) {
    QLIBBDB *db = OpenNew("/tmp/args.db");
    ASSERT_NE(db, nullptr);
    void *buf = nullptr;
    int cb = 0;
    // Each row wraps its call in a function without arguments, so that calls with different
    // signatures can share one loop. All of them must return -1.
    struct Case {
        const char *what;
        std::function<int()> call;
        int code;
    } cases[] = {
        {"set empty value", [&] { return QLIBCBdbSet(db, "k", 2, "v", 0); }, QLIBC_E_PARAM},
        {"set empty key", [&] { return QLIBCBdbSet(db, "k", 0, "v", 1); }, QLIBC_E_PARAM},
        {"set NULL value", [&] { return QLIBCBdbSet(db, "k", 2, nullptr, 1); }, QLIBC_E_PARAM},
        {"set NULL db", [&] { return QLIBCBdbSet(nullptr, "k", 2, "v", 1); }, QLIBC_E_PARAM},
        {"get missing", [&] { return QLIBCBdbGet(db, "k", 2, &buf, &cb); }, QLIBC_E_NOTFOUND},
        {"get NULL size", [&] { return QLIBCBdbGet(db, "k", 2, &buf, nullptr); }, QLIBC_E_PARAM},
        {"delete missing", [&] { return QLIBCBdbDelete(db, "k", 2); }, QLIBC_E_NOTFOUND},
        {"delete NULL key", [&] { return QLIBCBdbDelete(db, nullptr, 2); }, QLIBC_E_PARAM},
        {"mode 0", [&] { return QLIBCBdbCursorSetType(db, 0); }, QLIBC_E_PARAM},
        {"mode 6", [&] { return QLIBCBdbCursorSetType(db, 6); }, QLIBC_E_PARAM},
        {"mode NULL db", [&] { return QLIBCBdbCursorSetType(nullptr, 2); }, QLIBC_E_PARAM},
        {"cursor NULL key", [&] { return QLIBCBdbCursorGet(db, 0, nullptr, &cb, &buf, &cb); },
         QLIBC_E_PARAM},
        {"close NULL", [&] { return QLIBCBdbClose(nullptr); }, QLIBC_E_PARAM},
        {"dbt NULL", [&] { return QLIBCBdbDbtSet(nullptr, "k", 1); }, QLIBC_E_PARAM},
        {"deprecated NULL", [&] { return QLIBCBdbDeprecatedGet(nullptr); }, QLIBC_E_PARAM},
    };
    // The rows run in order on one open database. "get missing" and "delete missing" count on the
    // set rows before them having stored nothing under "k".
    for (const auto &c : cases) {
        QLIBCErrSet(0);
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
    }
    QLIBCBdbFree(buf);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

TEST(Bdb, InternalRecords) {
    testsupport::LogCapture log;
    QLIBBDB *db = OpenNew("/tmp/internal.db", 1);
    ASSERT_NE(db, nullptr);
    // The answer has three values: -1 when no time is stored, 0 when the stored time matches, and
    // 1 below, where 100 is stored and 101 is asked for.
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 100), -1);  // fresh: no time stored
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), -1);
    void *time = nullptr;
    EXPECT_EQ(QLIBCBdbConfSyncTimeGet(db, &time), -1);

    // Set twice where duplicates are allowed: one record.
    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, 99), 0);
    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, 100), 0);
    ASSERT_EQ(BdbSet(db, K("user"), "a"), 0);
    ASSERT_EQ(BdbSet(db, K("user"), "b"), 0);  // ordinary keys do take duplicates
    auto all = testsupport::BdbWalk(db, 0);
    // The time is stored as a four-byte integer, lowest byte first: 100 is 0x64 and three zero
    // bytes. This key is stored without a NUL, unlike the keys made with K.
    std::vector<Record> want = {
        {"#DRAV@SYNC@TIME", std::string("\x64\0\0\0", 4)}, {K("user"), "a"}, {K("user"), "b"}};
    EXPECT_EQ(all, want);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 100), 0);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 101), 1);
    ASSERT_EQ(QLIBCBdbConfSyncTimeGet(db, &time), 0);
    EXPECT_EQ(*static_cast<int *>(time), 100);
    // The getter hands over a buffer that the caller has to release with the database's own free.
    QLIBCBdbFree(time);

    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 0), 0);
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), 0);
    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 1), 0);
    EXPECT_EQ(QLIBCBdbDeprecatedGet(db), 1);
    std::string got;
    // The name has 16 characters, and the 17th byte is its NUL, which belongs to this key.
    ASSERT_TRUE(BdbGet(db, std::string("#DRAV@DEPRECATED", 17), &got));
    EXPECT_EQ(got, std::string("\1\0\0\0", 4));

    WriteFile("/tmp/source.conf", "x=1\n");
    // UTIME_OMIT leaves the access time alone; only the modification time is set, to a known value
    // that the record must repeat.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/source.conf", times, 0), 0);
    ASSERT_EQ(QLIBCBdbFileSyncTimeSet(db, "/tmp/source.conf"), 0);
    ASSERT_TRUE(BdbGet(db, K("#DRAV@SYNC@TIME@/tmp/source.conf"), &got));
    int mtime = 0;
    memcpy(&mtime, got.data(), sizeof(mtime));
    EXPECT_EQ(mtime, 1234567);

    // The prefix "#DRAV@SYNC@TIME@" has 16 characters, so 16 + 239 + 1 for the NUL makes 256, the
    // longest key that is accepted.
    std::string longest = "/tmp/" + std::string(234, 'p');  // 239 bytes: the key is 256
    WriteFile(longest, "");
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, longest.c_str()), 0);
    struct Case {
        const char *path;
        int code;
    } cases[] = {{"/tmp/missing.conf", QLIBC_E_FSTAT}, {nullptr, QLIBC_E_PARAM}};
    for (const auto &c : cases) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, c.path), -1);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    // One character more makes a key of 257 bytes. No file of this name is created, yet the code
    // is the one for the buffer and not for a failed stat, so the length error comes first.
    std::string tooLong = longest + "p";
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(db, tooLong.c_str()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    // The pattern follows the logged text letter by letter, so it can only change together with
    // that message.
    EXPECT_TRUE(log.Has(
        "bdb_file_sync_time_set\\.cpp:[0-9]+ Invaild Argument \\(NULL != szFileName\\)=\\[0\\]"));
    EXPECT_EQ(QLIBCBdbFileSyncTimeSet(nullptr, "/tmp/source.conf"), -1);
    EXPECT_TRUE(log.Has(".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != pDb\\)=\\[0\\]"));
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

// A builder replaces the file through a temporary file and rename, then marks
// the old file; a process that still holds the old file sees the mark, opens
// the path again and finds the new records.
TEST(Bdb, RebuildWhileAnotherProcessHoldsTheOldFile) {
    const char *path = "/tmp/.db.cache";
    QLIBBDB *db = OpenNew(path);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 0), 0);
    ASSERT_EQ(BdbSet(db, K("share"), "old"), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    // The child starts after the first handle is closed, so the two processes share no open
    // database. Its exit status names the step that failed: 10, 12, 13 or 14, and 0 for success.
    testsupport::RunningChild reader([path](testsupport::ChildSteps &steps) {
        // The reader: opens, reads (so that its cache holds the page), waits.
        QLIBBDB *r = QLIBCBdbOpen(path, O_RDWR, 0);
        std::string v;
        int status = 0;
        if (r == nullptr || QLIBCBdbDeprecatedGet(r) != 0 || !BdbGet(r, K("share"), &v) ||
            v != "old")
            status = 10;
        // Sent even when the first reads failed: the status is kept and returned at the end, so
        // the parent is not left waiting for a child that gave up early.
        steps.Ready();
        steps.AwaitGo();
        // This handle still refers to the old file, which has lost its name. The mark must show
        // although the handle read a 0 earlier, so an answer from its own cache would fail here.
        if (status == 0 && QLIBCBdbDeprecatedGet(r) != 1) status = 12;
        (void)QLIBCBdbClose(r);
        r = QLIBCBdbOpen(path, O_RDWR, 0);
        if (status == 0 && (r == nullptr || QLIBCBdbDeprecatedGet(r) != 0)) status = 13;
        if (status == 0 && (!BdbGet(r, K("share"), &v) || v != "new")) status = 14;
        if (r != nullptr) (void)QLIBCBdbClose(r);
        return status;
    });
    ASSERT_TRUE(reader.Ready());
    // The builder, as the cache owners do it.
    QLIBBDB *old = QLIBCBdbOpen(path, O_RDWR, 0);
    ASSERT_NE(old, nullptr);
    QLIBBDB *fresh = OpenNew("/tmp/.db.cache.tmp");
    ASSERT_NE(fresh, nullptr);
    // The mark is written as 0 explicitly: a database without the record answers -1, and the
    // reader accepts only 0.
    ASSERT_EQ(QLIBCBdbDeprecatedSet(fresh, 0), 0);
    ASSERT_EQ(BdbSet(fresh, K("share"), "new"), 0);
    ASSERT_EQ(QLIBCBdbClose(fresh), 0);
    ASSERT_EQ(rename("/tmp/.db.cache.tmp", path), 0);
    // The mark comes after the rename. The other way round, a reader could see it, open the path
    // again and get the old file once more.
    ASSERT_EQ(QLIBCBdbDeprecatedSet(old, 1), 0);
    ASSERT_EQ(QLIBCBdbClose(old), 0);
    // The reader goes on only once the old handle is closed, when the mark has been written out to
    // the file.
    reader.Go();
    EXPECT_EQ(reader.Wait(), 0);
}

// A rebuild on a full disk fails loudly and leaves the previous file whole.
TEST(Bdb, FullDiskLosesNothingOfThePreviousFile) {
    testsupport::MakeDirs("/tmp/small");
    // A tmpfs of 192k, 196,608 bytes, stands in for the full disk. Mounting it needs the privilege
    // to do so.
    ASSERT_EQ(mount("tmpfs", "/tmp/small", "tmpfs", 0, "size=192k"), 0);
    QLIBBDB *db = OpenNew("/tmp/small/db");
    ASSERT_NE(db, nullptr);
    // The map keeps its keys in byte order, NUL included, so it can be compared directly with a
    // walk: "old1" comes before "old10" because NUL sorts below '0'.
    std::map<std::string, std::string> previous;
    for (int i = 0; i < 50; i++) {
        previous[K("old" + std::to_string(i))] = std::string(100, static_cast<char>('a' + i % 26));
    }
    for (const auto &[k, v] : previous) ASSERT_EQ(BdbSet(db, k, v), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    QLIBBDB *tmp = OpenNew("/tmp/small/db.tmp");
    ASSERT_NE(tmp, nullptr);
    bool failed = false;
    // More than the disk holds, less than the engine caches: the puts succeed and
    // the close has to write what does not fit.
    for (int i = 0; i < 200 && !failed; i++) {
        failed = BdbSet(tmp, K("new" + std::to_string(i)), std::string(1000, 'n')) != 0;
    }
    // Cleared after the puts, so the code examined below comes from the close.
    QLIBCErrSet(0);
    testsupport::LogCapture log;
    int closed = QLIBCBdbClose(tmp);
    // The close cannot write the pages still in the cache: it reports the loss.
    EXPECT_EQ(closed, -1);
    // Which of the three codes appears depends on where the write fails, so each of them is
    // accepted.
    int code = QLIBCErrGet();
    EXPECT_TRUE(code == QLIBC_E_NOSPACE || code == QLIBC_E_IO || code == QLIBC_E_WRITE)
        << std::hex << code;
    EXPECT_TRUE(log.Has("bdb_close\\.cpp:[0-9]+ errno=[0-9]+/.*, db->close failed\\."));
    // The builder does not rename a failed file; the previous one is whole.
    db = QLIBCBdbOpen("/tmp/small/db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    std::vector<Record> want(previous.begin(), previous.end());
    EXPECT_EQ(testsupport::BdbWalk(db, 0), want);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    // Opening anew on the full disk fails without removing anything.
    ASSERT_TRUE(Exists("/tmp/small/db.tmp"));
    (void)unlink("/tmp/small/db.tmp");
    WriteFile("/tmp/small/filler", "");
    {
        std::string fill(4096, 'f');
        FILE *fp = fopen("/tmp/small/filler", "we");
        ASSERT_NE(fp, nullptr);
        // Flushing after each block brings the full disk to light inside the loop; otherwise the
        // data could wait in the stream's buffer and the failure would show only at fclose.
        while (fwrite(fill.data(), 1, fill.size(), fp) == fill.size() && fflush(fp) == 0) {
        }
        (void)fclose(fp);
    }
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbOpen("/tmp/small/other", O_RDWR | O_CREAT, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOSPACE);
    // Opening a file that exists needs no new space, so the previous database stays readable while
    // the disk is full.
    db = QLIBCBdbOpen("/tmp/small/db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(testsupport::BdbWalk(db, 0), want);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    (void)umount("/tmp/small");
}
