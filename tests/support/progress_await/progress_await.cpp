// Waits until the updater's progress file shows VALUE ("C:35"), or a minute
// has passed, and prints what it shows then: for stand-in programs of the
// update road that go on only once the updater reported a step. The file's
// writes are waited for as events (testsupport::AwaitProgress), not read
// again and again beside the updater.
#include <cstdio>
#include <string>

#include "support/update_fixture.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: progress_await VALUE\n");
        return 2;
    }
    (void)testsupport::AwaitProgress(0, argv[1]);
    std::printf("%s\n", testsupport::Progress().c_str());
    return 0;
}
