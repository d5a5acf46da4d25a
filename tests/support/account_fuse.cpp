/*
 * Speaks the kernel's FUSE protocol by hand to serve one empty folder. The constructor opens the
 * device, names that descriptor in the mount options and starts a child, which drops to the
 * account and answers requests in Serve. It then waits until statfs succeeds, which needs the
 * child's replies. Answer ties each reply to its request by the unique number. The destructor
 * detaches the mount before it lets go of the child.
 */
#include "support/account_fuse.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/cxx/owners.h"
#include "support/wait.h"

namespace testsupport {
namespace {

constexpr uint32_t kMaxWrite = 4096;
constexpr uint64_t kRoot = FUSE_ROOT_ID;

// Sends the answer to the request unique: error (a negative errno) or the
// bytes of out.
bool Answer(int fd, uint64_t unique, int error, const void *out = nullptr, size_t size = 0) {
    // The device takes one write as one whole reply and checks len against its size, so header and
    // payload must go out together: a bare answer is 16 bytes, one with a fuse_open_out 32.
    std::vector<char> reply(sizeof(fuse_out_header) + size);
    fuse_out_header head{};
    head.len = static_cast<uint32_t>(reply.size());
    head.error = error;
    head.unique = unique;
    memcpy(reply.data(), &head, sizeof head);
    if (size != 0) memcpy(reply.data() + sizeof head, out, size);
    return write(fd, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
}

// The one folder there is: root's, 0755, empty.
fuse_attr RootAttr() {
    fuse_attr attr{};
    attr.ino = kRoot;
    // The kind must stay a folder, as the mount's rootmode=40000 says.
    attr.mode = S_IFDIR | 0755;
    attr.nlink = 2;
    attr.uid = 0;
    attr.gid = 0;
    attr.blksize = 4096;
    return attr;
}

// The daemon: answers every request of the kernel until the mount goes.
int Serve(int fd) {
    // One read hands over one request, and the kernel fails a read whose buffer cannot hold it. 1
    // MiB leaves ample room above kMaxWrite.
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        // ENOENT means that the request was interrupted before it was read, so the next one is
        // awaited.
        if (n < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN)) continue;
        // The cast keeps the comparison signed: without it a failed read's -1 would turn into a
        // huge number and pass as a request.
        if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return 0;  // unmounted
        fuse_in_header in;
        memcpy(&in, buf.data(), sizeof in);
        const char *arg = buf.data() + sizeof in;
        switch (in.opcode) {
            // The kernel holds back other requests until this one is answered.
            case FUSE_INIT: {
                fuse_init_in init;
                memcpy(&init, arg, sizeof init);
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                // Both sides must speak the same minor, so the lower one wins: a kernel at 31 with
                // headers at 38 gives 31.
                out.minor =
                    init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
                out.max_readahead = init.max_readahead;
                out.max_write = kMaxWrite;
                out.max_background = 16;
                out.congestion_threshold = 12;
                out.time_gran = 1;
                (void)Answer(fd, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_GETATTR: {
                fuse_attr_out out{};
                out.attr = RootAttr();
                (void)Answer(fd, in.unique, in.nodeid == kRoot ? 0 : -ENOENT, &out, sizeof out);
                break;
            }
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                (void)Answer(fd, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_OPENDIR: {
                fuse_open_out out{};
                out.fh = 1;
                (void)Answer(fd, in.unique, 0, &out, sizeof out);
                break;
            }
            // An empty success ends a listing at once, so not even "." is reported.
            case FUSE_READDIR:  // nothing inside
            case FUSE_RELEASEDIR:
            case FUSE_ACCESS:
            case FUSE_FLUSH:
            case FUSE_DESTROY:
                (void)Answer(fd, in.unique, 0);
                break;
            // The kernel waits for no reply to these; an interrupted request still gets its own.
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT:
                break;
            case FUSE_LOOKUP:
                (void)Answer(fd, in.unique, -ENOENT);
                break;
            default:  // no change of anything
                (void)Answer(fd, in.unique, -EACCES);
                break;
        }
    }
}

}  // namespace

AccountFuse::AccountFuse(std::string at, uid_t uid) : at_(std::move(at)) {
    // The sandbox's own /dev lacks the node: made as the machine's (10, 229).
    struct stat st;
    if (stat("/dev/fuse", &st) != 0 && mknod("/dev/fuse", S_IFCHR | 0666, makedev(10, 229)) != 0) {
        why_ = std::string("no /dev/fuse: ") + strerror(errno);
        return;
    }
    qlibc::Fd fd(open("/dev/fuse", O_RDWR | O_CLOEXEC));
    if (!fd.Ok()) {
        why_ = std::string("/dev/fuse does not open: ") + strerror(errno);
        return;
    }
    // The kernel reads rootmode as octal and the ids as decimal. Descriptor 5 and uid 1026 give
    // "fd=5,rootmode=40000,user_id=1026,group_id=1026,allow_other".
    const std::string options = "fd=" + std::to_string(fd.Get()) +
                                ",rootmode=40000,user_id=" + std::to_string(uid) +
                                ",group_id=" + std::to_string(uid) + ",allow_other";
    if (mount("account-fuse", at_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("FUSE does not mount: ") + strerror(errno);
        return;
    }
    // Set before the daemon is tried, so that the destructor detaches the mount even if no answer
    // ever comes.
    mounted_ = true;
    const int served = fd.Get();
    // The fork inherits the descriptor under the same number; close-on-exec does not matter, as
    // Serve runs without an exec.
    daemon_ = std::make_unique<RunningChild>(
        [served, uid] { return BecomeAccount(uid) ? Serve(served) : 125; });
    // The kernel's first request answered: the folder shows what the daemon says.
    struct statfs sf;
    if (!WaitUntil([&] { return statfs(at_.c_str(), &sf) == 0; }))
        why_ = std::string("the daemon does not answer: ") + strerror(errno);
}

AccountFuse::~AccountFuse() {
    // A lazy detach works even while something still uses the folder.
    if (mounted_) (void)umount2(at_.c_str(), MNT_DETACH);
    daemon_.reset();
}

}  // namespace testsupport
