/*
 * Starts a program without a shell, its output going to a file and its input and error output tied
 * to /dev/null; UPDTRunToFile also waits for it. A caller of UPDTSpawnToFile has to reap the
 * process itself.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "updater/configupdate/configupdate.h"

extern char **environ;

pid_t UPDTSpawnToFile(const char *const argv[], const char *szOut) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    pid_t pid = -1;
    // An action that cannot be added stops the chain before the spawn, with pid still -1. A failed
    // spawn may leave pid undefined, hence the reset.
    if (posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 1, szOut, O_WRONLY | O_CREAT | O_TRUNC, 0666) ==
            0 &&
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ) !=
            0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int UPDTRunToFile(const char *const argv[], const char *szOut) {
    pid_t pid = UPDTSpawnToFile(argv, szOut);
    if (pid < 0) return -1;
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
