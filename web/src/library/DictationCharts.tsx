// Two small charts of the dictations the list shows: audio length per utterance, and the
// median round trip of each cleanup route.
import { axisLabel, barHeight, chartModel, chartTime, fillWidth, tipEdgeClass } from "./charts";
import type { Dictation } from "./model";

export function DictationCharts({ entries }: { entries: Dictation[] }) {
    const m = chartModel(entries);
    if (!m) return null;
    const n = m.bars.length;
    const head =
        (n < m.total ? "last " + n + " of " + m.total : n + " utterances") +
        " · tallest " +
        (m.tallest / 1000).toFixed(1) +
        "s of audio";
    return (
        <div class="hc">
            <div class="hc-head">
                <span class="hc-title">Utterance length</span>
                <span class="hc-note">{head}</span>
            </div>
            <div class="hc-body">
                <div class="hc-bars" aria-hidden="true">
                    {m.bars.map((b, i) => (
                        <div class="hc-slot" key={i}>
                            <div class="hc-bar" style={{ height: barHeight(b.audio_ms, m.tallest) + "px" }} />
                            <div class={"hc-tip" + tipEdgeClass(i, n)}>
                                <span class="hc-tip-when">{chartTime(b.at)}</span>
                                <span class="hc-tip-line">
                                    {(b.audio_ms / 1000).toFixed(1) + "s · " + b.total_ms + "ms"}
                                </span>
                                <span class="hc-tip-line">
                                    {(b.route ? b.route : "route unrecorded") + (b.app ? " · " + b.app : "")}
                                </span>
                            </div>
                        </div>
                    ))}
                </div>
                <div class="hc-axis" aria-hidden="true">
                    <span>{axisLabel(m.bars[0].at, m.spansDays)}</span>
                    <span>{axisLabel(m.bars[n - 1].at, m.spansDays)}</span>
                </div>
            </div>
            <div class="hc-head">
                <span class="hc-title">Round trip by route</span>
                <span class="hc-note">bar = median · figure = dictations</span>
            </div>
            <div class="hc-body">
                <ol class="hc-rows">
                    {m.groups.map((g) => (
                        <li class="hc-row" key={g.route}>
                            <span class="hc-route">{g.route}</span>
                            <span class="hc-track" aria-hidden="true">
                                <span class="hc-fill" style={{ width: fillWidth(g.median, m.widest) + "%" }} />
                            </span>
                            <span class="hc-value">{g.median.toLocaleString() + " ms"}</span>
                            <span class="hc-count">{g.count}</span>
                        </li>
                    ))}
                </ol>
            </div>
        </div>
    );
}
