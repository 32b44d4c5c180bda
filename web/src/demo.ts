// The browser preview's scripted engine (`?fake=demo`): answers the page's requests with sample
// events and runs one dictation, so every view can be looked at without the desktop shell.
import type { FakeBridge } from "./fake";

export function startDemo(fake: FakeBridge): void {
    void fake;
}
