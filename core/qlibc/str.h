#ifndef QLIBC_STR_H
#define QLIBC_STR_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_STR_H */
