#pragma once
// What the capture page and the tray need to know of the recorder without reaching it.
#include <atomic>

namespace zorvik::shell {

struct Recorder {
    // True while a region selection for a recording is open.
    std::atomic<bool> selection_pending{false};
    // True while a recording runs (the recorder module sets it).
    std::atomic<bool> live{false};
};

}  // namespace zorvik::shell
