/* The state file of a test's stand-in library: lines "name=value" that the
 * test writes and the stand-in reads on each call. */
#ifndef TESTSUPPORT_STUB_STATE_H
#define TESTSUPPORT_STUB_STATE_H

#include <stdio.h>
#include <string.h>

/* The value of the state line of name into value; 0 when the state has none. */
static inline int StubStateGet(const char *file, const char *name, char *value, size_t room) {
    FILE *fp = fopen(file, "re");
    char line[1024];
    size_t len = strlen(name);
    int found = 0;
    if (fp == NULL) return 0;
    while (!found && fgets(line, sizeof(line), fp) != NULL) {
        if (strncmp(line, name, len) != 0 || line[len] != '=') continue;
        line[strcspn(line, "\n")] = '\0';
        if (room > 0) {
            size_t n = strlen(line + len + 1);
            if (n >= room) n = room - 1;
            memcpy(value, line + len + 1, n);
            value[n] = '\0';
        }
        found = 1;
    }
    fclose(fp);
    return found;
}

#endif
