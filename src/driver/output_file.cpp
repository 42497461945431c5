#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vexil {

namespace {

// The path a signal handler must remove: a fixed buffer, no allocation.
char pending_path[4096];
volatile sig_atomic_t pending = 0;

void set_pending(const std::string& path) {
    pending = 0;
    if (path.size() < sizeof pending_path) {
        std::memcpy(pending_path, path.c_str(), path.size() + 1);
        pending = 1;
    }
}

}  // namespace

void discard_image_from_signal() {
    if (pending) unlink(pending_path);
}

bool ImageFile::create(const std::string& name) {
    discard();
    if (name.empty() || name.back() == '/') return false;
    // A link to a picture is written through, as an open for writing would:
    // the picture it names is replaced, not the link.
    std::string target = name;
    struct stat link;
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = realpath(name.c_str(), nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
    }
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode) || access(target.c_str(), W_OK) != 0) return false;
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe (/dev/null, /dev/stdout) is written directly:
            // there is nothing to protect, and renaming over it would replace it.
            file_ = std::fopen(target.c_str(), "wb");
            return file_ != nullptr;
        }
    }
    std::string::size_type slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // The mode a truncating write would leave: the old picture's own, or
    // that of a new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? st.st_mode & 0777 : 0666 & ~mask);
    file_ = fdopen(fd, "w+b");
    if (!file_) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    target_ = target;
    temp_ = temp;
    set_pending(temp_);
    return true;
}

bool ImageFile::commit() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (temp_.empty()) return ok;  // written directly
    if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    pending = 0;
    temp_.clear();
    return ok;
}

void ImageFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        pending = 0;
        unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace vexil
