#ifndef QLIBC_LIST_H
#define QLIBC_LIST_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_LIST_H */
