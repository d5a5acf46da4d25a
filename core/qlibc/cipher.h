/* Base64 and the byte cipher with which stored passwords are kept. */
#ifndef QLIBC_CIPHER_H
#define QLIBC_CIPHER_H

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Size of the process-wide buffer of the static Base64 encoders. */
#define DRAV_BASE64_STATIC_SIZE 3072

/* Encodes cbSrc bytes of pSrc (with fStopAtNul: up to the first group that begins
 * with a NUL byte) into szOut of cbOut bytes, zero-filled first and always
 * terminated. 1 when the whole source was encoded; 0 when pSrc or szOut is NULL,
 * and 0 with 0x0100 when szOut ran out of room. unused is not read. */
int DRAVEncodingBase64Encode(const void *pSrc, int cbSrc, char *szOut, int cbOut, int unused,
                             int fStopAtNul);
/* The same into one process-wide buffer that every call overwrites; NULL when pSrc
 * is NULL or the text does not fit (0x0100). */
char *DRAVEncodingBase64EncodeStatic(const void *pSrc, int cbSrc, int fStopAtNul);
char *DRAVEncodingBase64EncodeStr(const char *sz, int cb);
char *DRAVEncodingBase64EncodeBuf(const void *pBuf, int cb);
/* The Base64 character of a value 0 to 63; '\0' for any other value. */
char Base64EncodeChar(int value);
/* Decodes cbSrc characters of szSrc into pOut; *pcbOut is the room on entry and the
 * number of bytes written on return. 1 when the whole text was consumed in complete
 * groups, else 0 (also for NULL arguments). */
int DRAVEncodingBase64Decode(const char *szSrc, int cbSrc, void *pOut, int *pcbOut);

/* The rotor cipher: the same call encrypts and decrypts. pOut is zero-filled over
 * its whole room *pcbOut, which on return holds the length written. 0, or -1. */
int DRAVBufCrypt(const void *pData, int cbData, void *pOut, int *pcbOut);
int DRAVBufEncrypt(const void *pData, int cbData, void *pOut, int *pcbOut);
int DRAVBufDecrypt(const void *pData, int cbData, void *pOut, int *pcbOut);
/* DRAVBufCrypt over the bytes of sz, which must be shorter than cbOut; 0, or -1. */
int DRAVStrCrypt(const char *sz, char *szOut, int cbOut);

/* Stored passwords: the Base64 text of the cipher's output, and back.
 * The output, or NULL with 0x0D00, 0x0100, 0x0200 or 0x4000. */
char *QLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted);
char *QLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_CIPHER_H */
