#ifndef QLIBC_HASH_H
#define QLIBC_HASH_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_HASH_H */
