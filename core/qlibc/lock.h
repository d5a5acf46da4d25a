#ifndef QLIBC_LOCK_H
#define QLIBC_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_LOCK_H */
