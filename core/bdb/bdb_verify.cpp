#include "core/bdb/bdb_verify.h"

#include <db.h>

namespace qlibc::bdb {

bool EngineVerifies(const char *szPath) {
    DB *db = nullptr;
    if (db_create(&db, nullptr, 0) != 0) return false;
    // verify frees the handle whatever it finds.
    return db->verify(db, szPath, nullptr, nullptr, 0) == 0;
}

}  // namespace qlibc::bdb
