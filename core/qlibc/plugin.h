#ifndef QLIBC_PLUGIN_H
#define QLIBC_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* QLIBC_PLUGIN_H */
