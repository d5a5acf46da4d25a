#ifndef QLIBC_UNICODE_H
#define QLIBC_UNICODE_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_UNICODE_H */
