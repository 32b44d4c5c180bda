#pragma once
// Sound for the engine: capture, conversion to 16 kHz, the cues and the microphone status.
#include "audio/capture.h"
#include "audio/cue_filter.h"
#include "audio/cues.h"
#include "audio/mic_status.h"
#include "audio/resample.h"
#include "audio/state.h"
