#pragma once
// Chords, their machines and the listener that runs them over the global keyboard.
#include "hotkey/binding.h"
#include "hotkey/listener.h"
#include "hotkey/machines.h"
