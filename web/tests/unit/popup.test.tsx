// @vitest-environment happy-dom
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, expect, it } from "vitest";
import { setBridge } from "../../src/bridge";
import { makeFakeBridge } from "../../src/fake";
import { usePopupPayload } from "../../src/shared/core";

const flush = () => new Promise<void>((r) => setTimeout(r, 0));
afterEach(() => setBridge(null));

function Popup() {
    const p = usePopupPayload<{ title: string }>("notice_current", "notice://payload", "notice");
    return <>{p ? p.title : null}</>;
}

it("a popup whose ask fails shows nothing and recovers at the next page event", async () => {
    const fake = makeFakeBridge();
    setBridge(fake);
    fake.fail("notice_current", "no notice");
    const root = document.createElement("div");
    await act(async () => render(<Popup />, root));
    await act(flush);
    expect(root.textContent).toBe("");
    expect(document.body.getAttribute("data-surface")).toBe("notice");
    fake.answer("notice_current", () => ({ title: "Meeting notes were not written", body: "x" }));
    await act(async () => fake.emit("notice://payload", null));
    await act(flush);
    expect(root.textContent).toBe("Meeting notes were not written");
    await act(async () => render(null, root));
    expect(document.body.hasAttribute("data-surface")).toBe(false);
    expect(fake.listeners("notice://payload")).toBe(0);
});
