#pragma once
// How much longer a bounded wait may take on a slow build. `./dev test asan` sets
// ZORVIK_TEST_SLOW (a whole factor, 1 to 20), since the sanitizers run our code several times
// slower; waits grow, what a test asserts does not.
#include <charconv>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "zorvik/platform/env.h"

namespace zorvik::test_support {

inline int slow_factor() {
    static const int factor = [] {
        const auto text = platform::env_text("ZORVIK_TEST_SLOW");
        int n = 1;
        if (!text || std::from_chars(text->data(), text->data() + text->size(), n).ec != std::errc{}) return 1;
        return n < 1 ? 1 : (n > 20 ? 20 : n);
    }();
    return factor;
}

// A wait bound stretched by the slow factor.
template <class Rep, class Period>
std::chrono::milliseconds slow(std::chrono::duration<Rep, Period> wait) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wait) * slow_factor();
}

// Polls `done` until it holds or the stretched bound has passed; answers its last reading.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds bound,
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto until = std::chrono::steady_clock::now() + slow(bound);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Reads `read` until it gives a value `accept` takes `times` times in a row, for a stretched
// bound: for what settles with no sign that it has (a window manager's last move, a page's
// last paint). Answers whether it settled; the value is left in `last`.
template <class T, class Read, class Accept>
bool steady(T& last, Read read, Accept accept, std::chrono::milliseconds bound, int times = 3,
            std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
    int same = 0;  // accepted readings in a row equal to the last
    return eventually(
        [&] {
            T now = read();
            if (!accept(now))
                same = 0;
            else
                same = same > 0 && now == last ? same + 1 : 1;
            last = std::move(now);
            return same >= times;
        },
        bound, step);
}

}  // namespace zorvik::test_support
