#include "zorvik/platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace zorvik::platform {

void set_current_thread_name(std::string_view name) {
    // Linux allows 15 bytes plus the terminator.
    std::string n(name.substr(0, 15));
    pthread_setname_np(pthread_self(), n.c_str());
}

}  // namespace zorvik::platform
