/* A library the loader's tests open: one entry point, left out of the second build. */
#ifndef LIBRARY_STUB_WITHOUT_ANSWER
int LibraryStubAnswer(void) {
    return 42;
}
#endif

int LibraryStubPresent(void) {
    return 1;
}
