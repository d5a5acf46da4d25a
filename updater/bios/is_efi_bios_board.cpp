/*
 * Recognises the EFI board by comparing the trimmed DMI product name with one exact string; a
 * missing name file counts as no.
 */
#include <cstdio>
#include <cstring>

#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/small_file.h"
#include "updater/bios/bios.h"

int UPDTIsEfiBiosBoard(void) {
    static const char kProduct[] = "/sys/class/dmi/id/product_name";
    std::string line;  // the name's first 14 bytes
    if (qlibc::FirstLine(kProduct, &line, 14) == qlibc::FirstLineIs::kNoFile) {
        UPDT_LOG("File not exist: %s", kProduct);
        return 0;
    }
    char name[15] = "";
    (void)qlibc::CopyCut(name, line);
    (void)QLIBCStrTrimSpace(name, nullptr);
    return strcmp(name, "Dravden") == 0 ? 1 : 0;
}
