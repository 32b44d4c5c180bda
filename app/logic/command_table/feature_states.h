#pragma once
// The managed states the command table's rows name (StateKind), registered in one place.
#include "shell/app.h"

namespace zorvik::shell {

// Registers CaptureState, TipState, TranslateState, NoticeState, UsageState, PickState,
// RecPillState and Recorder, in this order (EngineLink is registered by App::create, first).
void register_feature_states(App& app);

}  // namespace zorvik::shell
