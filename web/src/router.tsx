// Every window loads the same document; its address's fragment picks the one view it shows.
import type { ComponentType } from "preact";
import { CaptureView } from "./capture/CaptureView";
import { HudView } from "./hud/HudView";
import { MainWindow } from "./main/MainWindow";
import { EdgeBarView } from "./overlays/EdgeBarView";
import { PickOverlay } from "./overlays/PickOverlay";
import { RecPillView } from "./overlays/RecPillView";
import { TipView } from "./overlays/TipView";
import { ToolbarView } from "./overlays/ToolbarView";
import { NoticePopup } from "./popups/NoticePopup";
import { TranslatePopup } from "./popups/TranslatePopup";
import { UsagePopup } from "./popups/UsagePopup";
import { DictAddCard } from "./scratchpad/DictAddCard";
import { ScratchpadView } from "./scratchpad/ScratchpadView";

export const ROUTES: Record<string, ComponentType> = {
    "#hud": HudView,
    "#capture": CaptureView,
    "#translate": TranslatePopup,
    "#notice": NoticePopup,
    "#usage": UsagePopup,
    "#toolbar": ToolbarView,
    "#menubar": EdgeBarView,
    "#scratchpad": ScratchpadView,
    "#dictadd": DictAddCard,
    "#tip": TipView,
    "#pick": PickOverlay,
    "#recpill": RecPillView,
};

/** The view for a fragment, compared exactly; anything else is the main window. */
export function viewFor(hash: string): ComponentType {
    return Object.prototype.hasOwnProperty.call(ROUTES, hash) ? ROUTES[hash] : MainWindow;
}

export function WindowRouter() {
    // Read once: a window keeps its view for its lifetime.
    const View = viewFor(window.location.hash);
    return <View />;
}
