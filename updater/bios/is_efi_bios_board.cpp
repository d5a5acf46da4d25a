#include <cstdio>
#include <cstring>

#include "updater/bios/bios.h"

int UPDTIsEfiBiosBoard(void) {
    static const char kProduct[] = "/sys/class/dmi/id/product_name";
    FILE *f = fopen(kProduct, "re");
    if (f == nullptr) {
        UPDT_LOG("File not exist: %s", kProduct);
        return 0;
    }
    char name[15] = "";
    if (fgets(name, sizeof(name), f) == nullptr) name[0] = '\0';
    fclose(f);
    name[strcspn(name, "\n")] = '\0';
    (void)QLIBCStrTrimSpace(name, nullptr);
    return strcmp(name, "Dravden") == 0 ? 1 : 0;
}
