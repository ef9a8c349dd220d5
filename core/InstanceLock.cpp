#include "core/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceLock {

std::string DisplayKey(const std::string& display) {
    std::string key = display;
    // The screen number follows the last colon after a dot.
    const auto colon = key.rfind(':');
    if (colon != std::string::npos) {
        const auto dot = key.find('.', colon);
        if (dot != std::string::npos)
            key.erase(dot);
    }
    // The key becomes part of a file name.
    for (char& c : key)
        if (c == '/')
            c = '_';
    return key;
}

namespace {

// Whether path is a real folder (not a link) of this user that nobody else
// can write to.
bool privateFolder(const std::string& path, std::string* why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        *why = path + " is not a private folder of this user";
        return false;
    }
    return true;
}

} // namespace

std::string Folder(std::string* why) {
    std::string ignored;
    if (!why)
        why = &ignored;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && privateFolder(runtime, why))
        return runtime;
    const std::string own = "/tmp/vanu-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = own + ": " + std::strerror(errno);
        return {};
    }
    return privateFolder(own, why) ? own : std::string();
}

Result Acquire(const std::string& display, std::string* why) {
    std::string ignored;
    if (!why)
        why = &ignored;
    const std::string folder = Folder(why);
    if (folder.empty())
        return Result::Unavailable;
    const std::string path = folder + "/vanu-" + DisplayKey(display) + ".lock";
    // Kept open, and so locked, until the process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r == 0)
        return Result::Acquired;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return Result::HeldElsewhere;
    *why = path + ": " + std::strerror(err);
    return Result::Unavailable;
}

} // namespace InstanceLock
