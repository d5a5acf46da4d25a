#include <cstdio>
#include <string>

#include "core/cxx/file.h"
#include "storage/space/space_internal.h"

namespace {

// A value stays on its own line of the section, whatever the description held.
std::string OneLine(const char *szValue) {
    std::string v = szValue;
    for (char &c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

}  // namespace

int DRAVSpaceMetaDump2File(const SPACE_META *pList) {
    using drav::space::kMetaFile;
    // Its folder is root's own first: what an account left at "/tmp/space"
    // (a link, a folder of its own) is taken away, never written through.
    // Then replaced whole through a temporary file in that folder: a reader
    // never sees half of it.
    qlibc::file::Rewrite rw;
    bool ok = DRAVSpaceTmpFolderCreate() == 0 && rw.Open(kMetaFile, {0, 0, 0644}) == 0;
    for (const SPACE_META *m = pList; ok && m != nullptr; m = m->pNext)
        ok = fprintf(rw.Stream(), "[%s]\n\t %s=\"%s\"\n\t %s=\"%s\"\n", OneLine(m->szPath).c_str(),
                     "desc", OneLine(m->szDesc).c_str(), "reuse_space_id",
                     OneLine(m->szReuseSpaceId).c_str()) > 0;
    if (!ok || rw.Commit() != 0) {
        QLIBC_LOG(LOG_ERR, "failed to write space meta file [%s], errno=%m", kMetaFile);
        return -1;
    }
    return 0;
}
