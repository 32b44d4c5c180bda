#pragma once
// Key events this process sends through XTest (hooks_x11.cpp, input_xtest.cpp). X marks no event
// as synthetic, so each one is noted before it is sent and taken off when the hooks see it come
// back from the XTEST device: the chord machines must not mistake our own Ctrl+C for the user's.

namespace zorvik::platform::x11 {

void note_own_key(unsigned keycode, bool press);
// True once for each noted event; notes older than two seconds are dropped.
bool take_own_key(unsigned keycode, bool press);

}  // namespace zorvik::platform::x11
