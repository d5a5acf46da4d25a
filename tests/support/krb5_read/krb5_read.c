/* MIT Kerberos's own reader of a krb5.conf, as a login reads it: the file that
 * KRB5_CONFIG names, through krb5_init_context and the profile library. Prints
 * "default_realm=<realm>", then "realm=<name>" for each realm of [realms] and
 * "kdc=<value>" for each kdc of the default realm; exits with 1 and the
 * library's message when it refuses the file. */
#include <krb5.h>
#include <profile.h>
#include <stdio.h>

static int Fail(krb5_context ctx, const char *what, krb5_error_code code) {
    const char *msg = ctx != NULL ? krb5_get_error_message(ctx, code) : NULL;
    fprintf(stderr, "%s: %s\n", what, msg != NULL ? msg : error_message(code));
    if (msg != NULL) krb5_free_error_message(ctx, msg);
    return 1;
}

int main(void) {
    krb5_context ctx = NULL;
    krb5_error_code code = krb5_init_context(&ctx);
    if (code != 0) return Fail(NULL, "krb5_init_context", code);
    char *realm = NULL;
    code = krb5_get_default_realm(ctx, &realm);
    if (code != 0) return Fail(ctx, "krb5_get_default_realm", code);
    printf("default_realm=%s\n", realm);
    profile_t profile = NULL;
    code = krb5_get_profile(ctx, &profile);
    if (code != 0) return Fail(ctx, "krb5_get_profile", code);
    const char *realms[] = {"realms", NULL};
    char **names = NULL;
    code = profile_get_subsection_names(profile, realms, &names);
    if (code != 0 && code != PROF_NO_SECTION) return Fail(ctx, "realms", code);
    for (char **n = names; n != NULL && *n != NULL; ++n) printf("realm=%s\n", *n);
    profile_free_list(names);
    const char *kdcs[] = {"realms", realm, "kdc", NULL};
    char **values = NULL;
    code = profile_get_values(profile, kdcs, &values);
    if (code != 0 && code != PROF_NO_RELATION && code != PROF_NO_SECTION)
        return Fail(ctx, "kdc", code);
    for (char **v = values; v != NULL && *v != NULL; ++v) printf("kdc=%s\n", *v);
    profile_free_list(values);
    profile_release(profile);
    krb5_free_default_realm(ctx, realm);
    krb5_free_context(ctx);
    return 0;
}
