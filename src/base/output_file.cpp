#include "base/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vexil {

namespace {

// A short name of fixed length: it fits wherever the target's name fits.
constexpr char kTempName[] = ".vexil-XXXXXX";

// The temporary file a signal handler must remove: a fixed buffer, no
// allocation.  It is filled and the file made with every signal blocked, so
// that no signal finds a file that is not yet registered: the other threads
// never take a signal (base/threads.h), so the handler waits for this one.
char pending_path[PATH_MAX + sizeof kTempName];
volatile sig_atomic_t pending = 0;
std::mutex pending_mutex;

class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  private:
    sigset_t saved_;
};

std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Follows a chain of symbolic links to the first name that is no link; that
// name may not exist (a dangling link, or a link such as /proc/self/fd/N whose
// text names no path).  False with errno set for a loop or an unreadable name.
bool follow_links(std::string path, std::string& end, bool& exists, struct stat& st) {
    for (int hops = 0;; ++hops) {
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            end = path;
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            end = path;
            exists = true;
            return true;
        }
        if (hops == 40) {  // as many as the kernel follows
            errno = ELOOP;
            return false;
        }
        char text[PATH_MAX];
        ssize_t n = readlink(path.c_str(), text, sizeof text);
        if (n < 0) return false;
        if (n == static_cast<ssize_t>(sizeof text)) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(text, static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : directory_of(path) + link;
    }
}

ssize_t sink_write(void* cookie, const char* bytes, std::size_t size) {
    auto& sink = *static_cast<OutputFile::Sink*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(sink.fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!sink.error) sink.error = n < 0 ? errno : EIO;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Seeks where the file can (a movie's muxer goes back to write sizes); a
// pipe or a device answers ESPIPE.
int sink_seek(void* cookie, off64_t* offset, int whence) {
    auto& sink = *static_cast<OutputFile::Sink*>(cookie);
    const off64_t at = ::lseek64(sink.fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int sink_close(void* cookie) {
    auto& sink = *static_cast<OutputFile::Sink*>(cookie);
    if (sink.fd >= 0 && ::close(sink.fd) != 0 && !sink.error) sink.error = errno;
    sink.fd = -1;
    return sink.error ? -1 : 0;
}

}  // namespace

bool names_standard_output(const std::string& name) {
    struct stat target, out;
    return !name.empty() && stat(name.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           same_file(target, out);
}

void discard_output_from_signal() {
    if (pending) unlink(pending_path);
}

bool OutputFile::fail(int error, const std::string& what) {
    reason_ = what.empty() ? std::strerror(error) : what + ": " + std::strerror(error);
    errno = error;
    return false;
}

bool OutputFile::open_stream(int fd) {
    sink_ = {fd, 0};
    file_ = fopencookie(&sink_, "w", {nullptr, sink_write, sink_seek, sink_close});
    if (file_) return true;
    int error = errno;
    ::close(fd);
    sink_.fd = -1;
    discard();
    return fail(error);
}

bool OutputFile::create(const std::string& name) {
    discard();
    reason_.clear();
    if (name.empty()) return fail(ENOENT);
    if (name.back() == '/') return fail(EISDIR);
    std::string end;
    bool end_exists;
    struct stat old;
    if (!follow_links(name, end, end_exists, old)) return fail(errno);
    struct stat named;
    const bool named_exists = stat(name.c_str(), &named) == 0;
    if (!named_exists && errno != ENOENT) return fail(errno);
    if (named_exists) {
        if (S_ISDIR(named.st_mode)) return fail(EISDIR);
        // Only a regular file whose own name is known may be replaced; a
        // device, a pipe or a file reached through no path is written as it is.
        if (!S_ISREG(named.st_mode) || !end_exists || !same_file(named, old)) {
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            return fd >= 0 ? open_stream(fd) : fail(errno);
        }
        if (faccessat(AT_FDCWD, end.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    } else if (end_exists) {
        return fail(ENOENT);  // changed while we looked
    }
    // A new file (also the target of a dangling link) or the regular file at
    // `end`: the temporary file goes in that file's own directory.
    const std::string temp = directory_of(end) + kTempName;
    if (temp.size() >= sizeof pending_path) return fail(ENAMETOOLONG);
    int fd;
    {
        // Files made on several threads at once (the Python module) take
        // turns at the one buffer; the last one made is the one a signal removes.
        std::lock_guard turn(pending_mutex);
        SignalsBlocked blocked;
        std::memcpy(pending_path, temp.c_str(), temp.size() + 1);
        fd = mkstemp(pending_path);
        pending = fd >= 0;
        if (fd >= 0) temp_ = pending_path;
    }
    if (fd < 0) return fail(errno);
    target_ = end;
    mode_ = 0;
    if (named_exists) {
        // A replaced file keeps its owner and group where the process may set
        // them, and then (a change of owner clears them) its mode bits;
        // setuid and setgid only with the owner and the group they were for.
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
        struct stat made;
        mode_ = old.st_mode & 07777;
        if (fstat(fd, &made) == 0) {
            if (made.st_uid != old.st_uid) mode_ &= ~S_ISUID;
            if (made.st_gid != old.st_gid) mode_ &= ~S_ISGID;
        }
        fchmod(fd, mode_);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return open_stream(fd);
}

bool OutputFile::commit() {
    if (!file_) return fail(EBADF);
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // A write by a process that may not keep them (not root) clears setuid
    // and setgid: they are set again after the last one.
    if (ok && (mode_ & (S_ISUID | S_ISGID))) fchmod(sink_.fd, mode_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
        int error = sink_.error ? sink_.error : EIO;
        discard();
        return fail(error);
    }
    if (temp_.empty()) return true;  // written directly
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        int error = errno;
        discard();
        return fail(error, "the finished file cannot be renamed to " + target_);
    }
    pending = 0;
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        // Unregistered only once it is gone: a signal in between removes it again, harmlessly.
        unlink(temp_.c_str());
        pending = 0;
        temp_.clear();
    }
}

}  // namespace vexil
