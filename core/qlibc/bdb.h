#ifndef QLIBC_BDB_H
#define QLIBC_BDB_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_BDB_H */
