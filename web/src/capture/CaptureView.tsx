// The capture window: loads the frozen frame the shell grabbed, then shows the region selector,
// the annotation editor or the failure, by the frame's flow.
import { useEffect, useRef, useState } from "preact/hooks";
import { errorText, invoke, Subscriptions } from "../bridge";
import { AnnotationEditor } from "./AnnotationEditor";
import { decodeFrame, exportPng, type Frame } from "./draw";
import { type Box, cropRect, type FrameMeta, normaliseBox } from "./model";
import { RegionSelector } from "./RegionSelector";
import "../styles/capture.css";

export function CaptureView() {
    const [meta, setMeta] = useState<FrameMeta | null>(null);
    const metaRef = useRef<FrameMeta | null>(null);
    const [bitmap, setBitmap] = useState<Frame | null>(null);
    const [crop, setCrop] = useState<Box | null>(null);
    const [error, setError] = useState("");
    const [notice, setNotice] = useState("");
    const [switching, setSwitching] = useState(false);
    const [loads, setLoads] = useState(0);

    const load = async (switchTo?: number) => {
        const fresh = switchTo === undefined;
        if (fresh) setCrop(null);
        setError("");
        setNotice("");
        if (!fresh) setSwitching(true);
        try {
            // A fresh frame's two reads go out together (in this order); a switch must finish
            // before the image of the new screen is asked for.
            const metaCall = invoke<FrameMeta>("capture_frame_meta", fresh ? {} : { switchTo });
            const pngCall = fresh ? invoke<ArrayBuffer>("capture_frame_png") : null;
            pngCall?.catch(() => {});
            const m = await metaCall;
            const png = await (pngCall ?? invoke<ArrayBuffer>("capture_frame_png"));
            const bmp = await decodeFrame(png);
            metaRef.current = m;
            setMeta(m);
            setBitmap(bmp);
            setCrop(m.annotations ? { x1: 0, y1: 0, x2: m.width, y2: m.height } : null);
            if (fresh) setLoads((n) => n + 1);
        } catch (e) {
            if (!fresh && metaRef.current) setNotice(errorText(e));
            else setError(errorText(e));
        }
        setSwitching(false);
    };

    useEffect(() => {
        const subs = new Subscriptions();
        void load();
        subs.listen("capture://frame", () => void load());
        return () => subs.close();
    }, []);

    const reset = () => {
        metaRef.current = null;
        setMeta(null);
        setBitmap(null);
        setCrop(null);
        setNotice("");
    };
    const close = () => {
        reset();
        invoke("capture_done").catch(() => {});
    };

    const quickSave = async (box: Box) => {
        const r = cropRect(box);
        const png = exportPng(r.w, r.h, (ctx) => ctx.drawImage(bitmap!, r.x, r.y, r.w, r.h, 0, 0, r.w, r.h));
        try {
            await invoke("capture_save", { pngBase64: png });
            close();
        } catch (e) {
            setNotice(`Quick save failed (${errorText(e)}) — Save from the editor instead`);
            setCrop(box);
        }
    };

    const select = (b: Box) => {
        const box = normaliseBox(b);
        const m = metaRef.current!;
        if (m.record) {
            invoke("record_region", { x: box.x1, y: box.y1, width: box.x2 - box.x1, height: box.y2 - box.y1 }).catch(
                () => {},
            );
            reset();
        } else if (m.quick) void quickSave(box);
        else setCrop(box);
    };
    const cancel = async () => {
        if (metaRef.current?.record) await invoke("record_select_cancel").catch(() => {});
        close();
    };

    if (error !== "")
        return (
            <div class="cap-root cap-message" onClick={close}>
                <p>{error}</p>
                <p class="cap-hint">Click anywhere to close.</p>
            </div>
        );
    if (!meta || !bitmap) return <div class="cap-root" />;
    if (crop)
        return (
            <>
                <AnnotationEditor
                    key={loads}
                    bitmap={bitmap}
                    crop={crop}
                    scale={meta.scale}
                    start={meta.annotations ?? []}
                    onClose={close}
                    onReselect={
                        meta.annotations
                            ? undefined
                            : () => {
                                  setNotice("");
                                  setCrop(null);
                              }
                    }
                />
                {notice !== "" && (
                    <div class="cap-flash" role="status">
                        {notice}
                    </div>
                )}
            </>
        );
    return (
        <RegionSelector
            key={`${loads}:${meta.active}`}
            bitmap={bitmap}
            meta={meta}
            notice={notice}
            switching={switching}
            onSwitch={(i) => void load(i)}
            onSelect={select}
            onCancel={() => void cancel()}
        />
    );
}
