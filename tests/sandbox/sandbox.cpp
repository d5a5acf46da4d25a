// The appliance sandbox: runs one command in new mount, PID, IPC, UTS and network
// namespaces, over a throw-away overlay of the host's root, so that the command
// may write /etc, mount volumes and set the host name without touching the host.
//
//   sandbox [--bind-ro PATH]... [--tmpfs PATH]... [--hermetic DIR]... [--fixture DIR]
//           [--hostname NAME] [--chdir DIR] [--] COMMAND [ARG]...
//
// --hermetic hides what the host has in DIR (see hermetic.h): the command finds
// there only what the fixture lays.
//
// The exit status is the command's (128 + N when signal N ended it).
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/hermetic.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::vector<std::string> bindRo;
    std::vector<std::string> tmpfs;
    std::vector<std::string> hermetic;
    std::string fixture;
    std::string hostname;
    std::string chdirTo;
    std::vector<char *> command;
};

[[noreturn]] void Die(const char *what, const std::string &arg = "") {
    int e = errno;
    fprintf(stderr, "sandbox: %s%s%s: %s\n", what, arg.empty() ? "" : " ", arg.c_str(),
            strerror(e));
    _exit(125);
}

void Usage() {
    fprintf(stderr,
            "usage: sandbox [--bind-ro PATH]... [--tmpfs PATH]... [--hermetic DIR]..."
            " [--fixture DIR] [--hostname NAME] [--chdir DIR] [--] COMMAND [ARG]...\n");
    exit(125);
}

Options Parse(int argc, char **argv) {
    Options o;
    int i = 1;
    auto value = [&](const char *name) -> std::string {
        if (i + 1 >= argc) {
            fprintf(stderr, "sandbox: %s needs an argument\n", name);
            Usage();
        }
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.rfind("--", 0) != 0) break;
        if (a == "--bind-ro") {
            o.bindRo.push_back(fs::absolute(value("--bind-ro")).lexically_normal());
        } else if (a == "--tmpfs") {
            o.tmpfs.push_back(value("--tmpfs"));
        } else if (a == "--hermetic") {
            o.hermetic.push_back(value("--hermetic"));
        } else if (a == "--fixture") {
            o.fixture = fs::absolute(value("--fixture")).lexically_normal();
        } else if (a == "--hostname") {
            o.hostname = value("--hostname");
        } else if (a == "--chdir") {
            o.chdirTo = value("--chdir");
        } else {
            fprintf(stderr, "sandbox: unknown option %s\n", a.c_str());
            Usage();
        }
    }
    for (; i < argc; ++i) o.command.push_back(argv[i]);
    if (o.command.empty()) Usage();
    o.command.push_back(nullptr);
    if (o.chdirTo.empty()) {
        char cwd[4096];
        o.chdirTo = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "/";
    }
    return o;
}

void MountOrDie(const char *src, const std::string &target, const char *type, unsigned long flags,
                const char *data = nullptr) {
    if (mount(src, target.c_str(), type, flags, data) != 0) Die("mount", target);
}

void MkdirAll(const std::string &path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !fs::is_directory(path)) {
        errno = ec.value();
        Die("mkdir", path);
    }
}

void MakeNode(const std::string &dev, const char *name, mode_t type, unsigned maj, unsigned min,
              mode_t perm) {
    std::string p = dev + "/" + name;
    if (mknod(p.c_str(), type | perm, makedev(maj, min)) != 0) Die("mknod", p);
    (void)chmod(p.c_str(), perm);
}

// A private /dev: the usual character devices and the host's loop devices, so
// that tests can attach file-system images.
void SetUpDev(const std::string &root) {
    std::string dev = root + "/dev";
    MkdirAll(dev);
    MountOrDie("tmpfs", dev, "tmpfs", MS_NOSUID, "mode=0755");
    MakeNode(dev, "null", S_IFCHR, 1, 3, 0666);
    MakeNode(dev, "zero", S_IFCHR, 1, 5, 0666);
    MakeNode(dev, "full", S_IFCHR, 1, 7, 0666);
    MakeNode(dev, "random", S_IFCHR, 1, 8, 0666);
    MakeNode(dev, "urandom", S_IFCHR, 1, 9, 0666);
    MakeNode(dev, "tty", S_IFCHR, 5, 0, 0666);
    struct stat st;
    if (stat("/dev/loop-control", &st) == 0)
        MakeNode(dev, "loop-control", S_IFCHR, major(st.st_rdev), minor(st.st_rdev), 0660);
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/dev", ec)) {
        std::string name = e.path().filename();
        if (name.rfind("loop", 0) != 0 || name == "loop-control") continue;
        if (stat(e.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            MakeNode(dev, name.c_str(), S_IFBLK, major(st.st_rdev), minor(st.st_rdev), 0660);
    }
    MkdirAll(dev + "/shm");
    MountOrDie("tmpfs", dev + "/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    MkdirAll(dev + "/pts");
    (void)symlink("/proc/self/fd", (dev + "/fd").c_str());
    (void)symlink("/proc/self/fd/0", (dev + "/stdin").c_str());
    (void)symlink("/proc/self/fd/1", (dev + "/stdout").c_str());
    (void)symlink("/proc/self/fd/2", (dev + "/stderr").c_str());
}

void BringUpLoopback() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    struct ifreq ifr;
    memset(&ifr, 0, sizeof(ifr));
    strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
        (void)ioctl(s, SIOCSIFFLAGS, &ifr);
    }
    close(s);
}

// Copies the fixture tree onto the root. Directories that exist keep their own
// attributes: some of them are read-only kernel file systems.
void CopyFixture(const std::string &from, const std::string &to) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &src = it->path();
        fs::path dst = fs::path(to) / fs::relative(src, from);
        struct stat st;
        if (lstat(src.c_str(), &st) != 0) Die("stat", src);
        if (S_ISDIR(st.st_mode)) {
            if (mkdir(dst.c_str(), st.st_mode & 07777) == 0) {
                if (lchown(dst.c_str(), st.st_uid, st.st_gid) != 0) Die("chown", dst);
            } else if (errno != EEXIST) {
                Die("mkdir", dst);
            }
            continue;
        }
        (void)unlink(dst.c_str());
        if (S_ISLNK(st.st_mode)) {
            fs::copy_symlink(src, dst, ec);
        } else if (S_ISREG(st.st_mode)) {
            fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
            if (!ec && chmod(dst.c_str(), st.st_mode & 07777) != 0) Die("chmod", dst);
        } else {
            continue;
        }
        if (ec) {
            errno = ec.value();
            Die("copy", src);
        }
        if (lchown(dst.c_str(), st.st_uid, st.st_gid) != 0) Die("chown", dst);
    }
    if (ec) {
        errno = ec.value();
        Die("read fixture", from);
    }
}

// Builds the appliance's root under the staging directory and moves into it.
void BuildRoot(const Options &o, const std::string &stage) {
    MountOrDie(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
    MountOrDie("tmpfs", stage, "tmpfs", 0, "mode=0755");
    std::string upper = stage + "/upper", work = stage + "/work", root = stage + "/root";
    MkdirAll(upper);
    MkdirAll(work);
    MkdirAll(root);
    std::string opts = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
    MountOrDie("overlay", root, "overlay", 0, opts.c_str());

    MkdirAll(root + "/tmp");
    MountOrDie("tmpfs", root + "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    MkdirAll(root + "/run");
    MountOrDie("tmpfs", root + "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
    SetUpDev(root);
    MkdirAll(root + "/proc");
    MountOrDie("proc", root + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    MkdirAll(root + "/sys");
    MountOrDie("sysfs", root + "/sys", "sysfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC);

    // The project's folders at their own paths, read-only, even when they live
    // on /tmp or another mount that the overlay does not show.
    for (const auto &p : o.bindRo) {
        std::string t = root + p;
        MkdirAll(t);
        MountOrDie(p.c_str(), t, nullptr, MS_BIND | MS_REC);
        MountOrDie(nullptr, t, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY);
    }
    for (const auto &p : o.tmpfs) {
        std::string t = root + "/" + p;
        MkdirAll(t);
        MountOrDie("tmpfs", t, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
    }
    for (const auto &p : o.hermetic) {
        std::string failed = sandbox::LayHermetic(root, p);
        if (!failed.empty()) {
            fprintf(stderr, "sandbox: %s\n", failed.c_str());
            _exit(125);
        }
    }
    if (!o.fixture.empty()) CopyFixture(o.fixture, root);

    if (chdir(root.c_str()) != 0) Die("chdir", root);
    MkdirAll(".oldroot");
    if (syscall(SYS_pivot_root, ".", ".oldroot") != 0) Die("pivot_root", root);
    if (chroot(".") != 0) Die("chroot");
    if (umount2("/.oldroot", MNT_DETACH) != 0) Die("umount", "/.oldroot");
    (void)rmdir("/.oldroot");
}

pid_t g_child = -1;

void Forward(int sig) {
    if (g_child > 0) kill(g_child, sig);
}

int StatusToExit(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 125;
}

// PID 1 of the namespace: starts the command, reaps every orphan, and leaves
// with the command's status. Being PID 1, it ignores signals it has no handler
// for; the command is its child so that it keeps the default actions.
[[noreturn]] void Init(const Options &o, const std::string &stage) {
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    BuildRoot(o, stage);
    if (!o.hostname.empty() && sethostname(o.hostname.c_str(), o.hostname.size()) != 0)
        Die("sethostname", o.hostname);
    BringUpLoopback();

    pid_t cmd = fork();
    if (cmd < 0) Die("fork");
    if (cmd == 0) {
        if (chdir(o.chdirTo.c_str()) != 0 && chdir("/") != 0) Die("chdir", o.chdirTo);
        execvp(o.command[0], o.command.data());
        fprintf(stderr, "sandbox: cannot run %s: %s\n", o.command[0], strerror(errno));
        _exit(127);
    }
    g_child = cmd;
    signal(SIGTERM, Forward);
    signal(SIGINT, Forward);
    signal(SIGHUP, Forward);
    int result = 125;
    for (;;) {
        int status;
        pid_t p = wait(&status);
        if (p < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p == cmd) {
            result = StatusToExit(status);
            break;
        }
    }
    // Whatever the command left running dies with the namespace.
    kill(-1, SIGKILL);
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
    _exit(result);
}

}  // namespace

int main(int argc, char **argv) {
    Options o = Parse(argc, argv);
    if (geteuid() != 0) {
        fprintf(stderr, "sandbox: needs root\n");
        return 125;
    }
    char stageTemplate[] = "/tmp/.sandbox.XXXXXX";
    if (mkdtemp(stageTemplate) == nullptr) Die("mkdtemp", stageTemplate);
    std::string stage = stageTemplate;
    // The stage is removed through the host's /tmp held open here: the init's
    // pivot_root moves this process's root too (they share the mount
    // namespace), so the path would name the sandbox's own /tmp by then.
    int hostTmp = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hostTmp < 0) {
        int e = errno;
        (void)rmdir(stage.c_str());
        errno = e;
        Die("open", "/tmp");
    }
    const char *stageName = stageTemplate + strlen("/tmp/");

    if (unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNET) != 0) {
        int e = errno;
        (void)unlinkat(hostTmp, stageName, AT_REMOVEDIR);
        errno = e;
        Die("unshare");
    }
    pid_t init = fork();
    if (init < 0) Die("fork");
    if (init == 0) {
        (void)close(hostTmp);
        Init(o, stage);
    }

    g_child = init;
    signal(SIGTERM, Forward);
    signal(SIGINT, Forward);
    signal(SIGHUP, Forward);
    int status = 0;
    while (waitpid(init, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 125 << 8;
            break;
        }
    }
    (void)unlinkat(hostTmp, stageName, AT_REMOVEDIR);
    // _exit: exit handlers (a leak checker's, in a sanitized build) would try to
    // start threads in the namespace whose init has just ended, and fail.
    _exit(StatusToExit(status));
}
