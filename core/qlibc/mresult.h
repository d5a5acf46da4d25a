#ifndef QLIBC_MRESULT_H
#define QLIBC_MRESULT_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_MRESULT_H */
