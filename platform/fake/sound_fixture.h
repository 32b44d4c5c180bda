#pragma once
// Tests that play into or record from the shared PulseAudio fixture ("mic" and "speakers")
// hold this for their whole run, so tests running in parallel do not hear each other.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zorvik::platform::fake {

class SoundFixtureLock {
public:
    SoundFixtureLock() {
        std::string path = "/tmp/zorvik-sound-fixture.lock";
        if (const char* s = std::getenv("PULSE_SERVER"); s && std::string(s).rfind("unix:", 0) == 0)
            path = std::string(s + 5) + ".zorvik-lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~SoundFixtureLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    SoundFixtureLock(const SoundFixtureLock&) = delete;
    SoundFixtureLock& operator=(const SoundFixtureLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace zorvik::platform::fake
