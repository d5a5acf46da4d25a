#ifndef QLIBC_FS_H
#define QLIBC_FS_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_FS_H */
