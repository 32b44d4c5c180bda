#include "command_table/feature_states.h"

#include "capture/state.h"
#include "shell/engine_state.h"
#include "pick/state.h"
#include "recording/state.h"
#include "surface/commands.h"
#include "windows/states.h"

namespace zorvik::shell {

void register_feature_states(App& app) {
    auto& s = app.states();
    s.manage(std::make_shared<CaptureState>());
    s.manage(std::make_shared<TipState>());
    s.manage(std::make_shared<TranslateState>());
    s.manage(std::make_shared<NoticeState>());
    s.manage(std::make_shared<UsageState>());
    s.manage(std::make_shared<PickState>());
    s.manage(std::make_shared<RecPillState>());
    s.manage(std::make_shared<Recorder>());
}

bool state_present(ManagedStates& st, StateKind kind) {
    switch (kind) {
        case StateKind::EngineLink: return st.get<EngineLink>() != nullptr;
        case StateKind::Capture: return st.get<CaptureState>() != nullptr;
        case StateKind::Tip: return st.get<TipState>() != nullptr;
        case StateKind::Translate: return st.get<TranslateState>() != nullptr;
        case StateKind::Notice: return st.get<NoticeState>() != nullptr;
        case StateKind::Usage: return st.get<UsageState>() != nullptr;
        case StateKind::Pick: return st.get<PickState>() != nullptr;
        case StateKind::RecPill: return st.get<RecPillState>() != nullptr;
        case StateKind::Recorder: return st.get<Recorder>() != nullptr;
        case StateKind::None: return true;
    }
    return true;
}

}  // namespace zorvik::shell
