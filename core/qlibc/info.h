#ifndef QLIBC_INFO_H
#define QLIBC_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_INFO_H */
