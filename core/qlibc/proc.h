#ifndef QLIBC_PROC_H
#define QLIBC_PROC_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_PROC_H */
