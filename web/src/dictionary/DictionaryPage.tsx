import type { DictionaryEvent } from "../shared/engine";
export function DictionaryPage(_: { dictionary: DictionaryEvent | null }) {
    return <p class="note">Waiting for the core…</p>;
}
