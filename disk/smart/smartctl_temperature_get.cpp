#include <cstdio>
#include <cstdlib>

#include "disk/smart/smart_internal.h"

namespace {

// Raw byte 0 of the first entry with the id, -1 when there is none.
int AttributeByte0(const unsigned char *pValues, unsigned char id) {
    if (pValues == nullptr) return -1;
    for (int i = 0; i < 30; ++i) {
        const unsigned char *entry = pValues + 2 + 12 * i;
        if (entry[0] != id) continue;
        char text[8];
        snprintf(text, sizeof(text), "%d", entry[5]);
        return atoi(text);
    }
    return -1;
}

}  // namespace

int SmartTemperatureGet(const unsigned char *pValues) {
    return AttributeByte0(pValues, 194);
}

int SmartAirflowTemperatureGet(const unsigned char *pValues) {
    return AttributeByte0(pValues, 190);
}
