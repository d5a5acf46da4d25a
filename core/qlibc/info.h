/* The system information files: "/etc/dravinfo.conf" (live settings) and
 * "/etc.defaults/dravinfo.conf" (the model's capabilities and factory defaults). */
#ifndef QLIBC_INFO_H
#define QLIBC_INFO_H

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

int QLIBCINFOSetKeyValue(const char *szKey, const char *szValue);
int QLIBCINFODefaultIsYes(const char *szKey);
int QLIBCINFOSupportRaid(void);
int QLIBCINFOSupportRaidGroup(void);
int QLIBCINFOSupportSas(void);
int QLIBCINFOMaxDisksGet(void);
/* The copy of one live key's value in "/tmp/<key>", for quick reading by other programs. */
int QLIBCINFOCopyKeyValueToTmp(const char *szKey);
int QLIBCINFOGetKeyValueFromTmp(const char *szKey, char *szValue, int cbValue);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_INFO_H */
