#ifndef QLIBC_FILE_H
#define QLIBC_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_FILE_H */
