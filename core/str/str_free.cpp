/*
 * Gives back a string allocated with malloc or realloc; NULL does nothing.
 */
#include <cstdlib>

#include "core/qlibc.h"

void QLIBCStrFree(char *sz) {
    free(sz);
}
