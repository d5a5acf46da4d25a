#ifndef QLIBC_CIPHER_H
#define QLIBC_CIPHER_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_CIPHER_H */
