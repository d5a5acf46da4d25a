/*
 * Makes a temporary file from the caller's writable template and returns it as a write stream that
 * the caller must close. The descriptor has an owner until the stream takes it over.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/file/file_internal.h"

FILE *QLIBCFileTempfileOpen(char *szTemplate) {
    if (szTemplate == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    qlibc::Fd dir;
    qlibc::Fd fd(qlibc::file::MakeTempInPlace(szTemplate, &dir));
    if (!fd.Ok()) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    FILE *fp = fdopen(fd.Get(), "we");
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        (void)unlinkat(dir.Get(), std::string(qlibc::CutLast(szTemplate).name).c_str(), 0);
        return nullptr;
    }
    (void)fd.Release();  // the caller's stream closes it
    return fp;
}
