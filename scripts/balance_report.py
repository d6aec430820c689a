#!/usr/bin/env python3
"""Draws report.html from one balance output folder, or from two side by side.

    balance_report.py --out DIR RUNS_DIR [RUNS_DIR_B]

Each RUNS_DIR holds runs.jsonl (one metrics line per session), series.csv (a sample every
10 simulated seconds), failures.jsonl and batch.json, as `citygame balance` writes them.
The report is one file: the charts are PNG images embedded in it. A file that is not what
`citygame balance` writes (corrupt, hand-edited) is named with its line, and the exit status is 1.
"""

import argparse
import base64
import csv
import html
import io
import json
import math
import os
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

# Chart titles, in the order the report shows them.
CHARTS = [
    "Money over time",
    "Time to finish each story mission",
    "Deaths per story mission",
    "Ads per simulated hour by kind",
    "Shop purchases by item",
    "Sessions reaching each story mission",
]
AD_KINDS = ["house interstitial", "network interstitial", "rewarded video", "AppLovin interstitial (not shown)"]
SHOP_ITEMS = [
    ("HealthLevel", "health level"),
    ("ArmorLevel", "armor level"),
    ("StrenghtLevel", "strength level"),
    ("Riffle", "assault rifle"),
    ("Sniper", "sniper rifle"),
    ("Shotgun", "shotgun"),
    ("Pistol", "pistol"),
]
COLOURS = ["#1f6fb4", "#e0701b"]


class RunSet:
    """One output folder's sessions."""

    def __init__(self, folder, label):
        self.folder = folder
        self.label = label
        self.runs = read_jsonl(os.path.join(folder, "runs.jsonl"), check_run)
        self.failures = read_jsonl(os.path.join(folder, "failures.jsonl"), check_failure)
        self.batch = {}
        batch_path = os.path.join(folder, "batch.json")
        if os.path.exists(batch_path):
            self.batch = read_json(batch_path)
            problem = check_batch(self.batch)
            if problem:
                raise BadInput(f"{batch_path}: {problem}")
        self.series = defaultdict(list)  # seed -> rows in time order
        series_path = os.path.join(folder, "series.csv")
        if os.path.exists(series_path):
            for number, row in read_csv(series_path):
                self.series[int(row["seed"])].append(row)

    def hours(self, run):
        return max(run["seconds"], 1e-9) / 3600.0

    def mission_count(self):
        """Length of the story chain (as the sessions saw it, or the highest mission reached)."""
        top = max([r.get("storyMissionCount", 0) for r in self.runs] + [0])
        if top:
            return top
        for r in self.runs:
            top = max([top, r["storyMission"] + 1] + [m["mission"] for m in r["storyMissions"]])
        return top


class BadInput(Exception):
    """A file of a run folder that is not what `citygame balance` writes; the text names it and its line."""


def finite(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def reject_constant(name):
    raise ValueError(f"{name} is not a number")


def parse_json(text):
    """JSON without NaN or Infinity, which Python would otherwise accept."""
    return json.loads(text, parse_constant=reject_constant)


def numbers_problem(record, where, names):
    for name in names:
        if not finite(record.get(name)):
            return f"{where}{name!r} is missing or not a finite number"
    return None


def table_problem(record, name, keys=None):
    table = record.get(name)
    if not isinstance(table, dict):
        return f"{name!r} is missing or not an object"
    for key in keys or []:
        if key not in table:
            return f"{name!r} has no {key!r}"
    for key, value in table.items():
        if not finite(value):
            return f"{name}.{key} is not a finite number"
    return None


def check_run(r):
    """What the report reads from a metrics line; None when it is all there."""
    if not isinstance(r, dict):
        return "not a JSON object"
    problem = numbers_problem(r, "", ["seed", "seconds", "money", "coins", "moneyEarned", "moneySpent", "maxStars",
                                      "storyMission", "storyMissionsCompleted", "sideMissionsCompleted", "deaths",
                                      "errorLines"])
    if problem:
        return problem
    if r["seconds"] <= 0:
        return "'seconds' is not positive"
    if "storyMissionCount" in r and not finite(r["storyMissionCount"]):
        return "'storyMissionCount' is not a finite number"
    for name, keys in [("kills", ["police", "swat", "mafia"]), ("ads", []), ("purchases", []),
                       ("deathsByStoryMission", []), ("rewardedVideos", ["finished", "skipped", "failed"]),
                       ("keepWeapons", ["offers", "finished", "skipped", "failed"])]:
        problem = table_problem(r, name, keys)
        if problem:
            return problem
    missions = r.get("storyMissions")
    if not isinstance(missions, list):
        return "'storyMissions' is missing or not a list"
    for i, m in enumerate(missions):
        if not isinstance(m, dict):
            return f"storyMissions[{i}] is not an object"
        problem = numbers_problem(m, f"storyMissions[{i}].", ["mission", "took", "completedAt"])
        if problem:
            return problem
    return None


def check_failure(f):
    if not isinstance(f, dict):
        return "not a JSON object"
    if not finite(f.get("seed")):
        return "'seed' is missing or not a number"
    if not isinstance(f.get("reason"), str):
        return "'reason' is missing or not text"
    if not isinstance(f.get("lastLines", []), list) or not all(isinstance(x, str) for x in f.get("lastLines", [])):
        return "'lastLines' is not a list of texts"
    return None


def check_batch(b):
    if not isinstance(b, dict):
        return "not a JSON object"
    for name in ["runs", "seconds", "seedBase", "jobs", "graphics", "sessionsPerMinute", "completed", "failed"]:
        if name in b and not finite(b[name]):
            return f"{name!r} is not a finite number"
    if "remote" in b and not isinstance(b["remote"], str):
        return "'remote' is not text"
    return None


def read_text_lines(path):
    """(line number, text) of each line; a line that is not UTF-8 is named."""
    with open(path, "rb") as f:
        for number, raw in enumerate(f, 1):
            try:
                yield number, raw.decode("utf-8")
            except UnicodeDecodeError:
                raise BadInput(f"{path}:{number}: not UTF-8 text") from None


def read_json(path):
    text = "".join(line for _, line in read_text_lines(path))
    try:
        return parse_json(text)
    except ValueError as e:
        line = getattr(e, "lineno", None)
        raise BadInput(f"{path}:{line}: not JSON ({getattr(e, 'msg', e)})" if line else f"{path}: not JSON ({e})") \
            from None


def read_jsonl(path, check):
    if not os.path.exists(path):
        return []
    out = []
    for number, line in read_text_lines(path):
        if not line.strip():
            continue
        try:
            value = parse_json(line)
        except ValueError as e:
            raise BadInput(f"{path}:{number}: not a JSON line ({getattr(e, 'msg', e)})") from None
        problem = check(value)
        if problem:
            raise BadInput(f"{path}:{number}: {problem}")
        out.append(value)
    return out


def read_csv(path):
    """(line number, row of finite numbers) of series.csv."""
    lines = list(read_text_lines(path))
    if not lines:
        return []
    reader = csv.reader([text for _, text in lines])
    try:
        header = next(reader)
    except csv.Error as e:
        raise BadInput(f"{path}:1: {e}") from None
    for name in ("seed", "seconds", "money"):
        if name not in header:
            raise BadInput(f"{path}:1: no {name!r} column")
    rows = []
    for (number, _), fields in zip(lines[1:], reader):
        if not fields:
            continue
        if len(fields) != len(header):
            raise BadInput(f"{path}:{number}: {len(fields)} fields, the header has {len(header)}")
        row = {}
        for name, text in zip(header, fields):
            try:
                value = float(text)
            except ValueError:
                value = float("nan")
            if not math.isfinite(value):
                raise BadInput(f"{path}:{number}: {name} {text!r} is not a finite number")
            row[name] = value
        rows.append((number, row))
    return rows


def legend(ax, sets, **kwargs):
    """A legend only when two run sets share the chart; one set needs none."""
    if len(sets) > 1:
        ax.legend(fontsize=8, **kwargs)


def figure_png(fig):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=110, bbox_inches="tight")
    plt.close(fig)
    return base64.b64encode(buf.getvalue()).decode("ascii")


def empty_note(ax, text="no completed sessions"):
    ax.text(0.5, 0.5, text, ha="center", va="center", transform=ax.transAxes, color="#777")


def chart_money(sets):
    fig, ax = plt.subplots(figsize=(8, 4))
    drawn = False
    for i, s in enumerate(sets):
        by_time = defaultdict(list)
        for rows in s.series.values():
            for row in rows:
                by_time[row["seconds"]].append(row["money"])
        if not by_time:
            continue
        times = sorted(by_time)
        values = [np.array(by_time[t]) for t in times]
        minutes = np.array(times) / 60.0
        median = [np.median(v) for v in values]
        ax.fill_between(minutes, [np.percentile(v, 10) for v in values], [np.percentile(v, 90) for v in values],
                        color=COLOURS[i], alpha=0.2, linewidth=0, label=f"{s.label}: 10th-90th percentile")
        ax.plot(minutes, median, color=COLOURS[i], linewidth=2, label=f"{s.label}: median")
        drawn = True
    ax.set_xlabel("simulated minutes")
    ax.set_ylabel("money ($)")
    ax.grid(alpha=0.3)
    if drawn:
        ax.legend(loc="upper left", fontsize=8)
    else:
        empty_note(ax)
    return fig


def chart_mission_times(sets):
    fig, ax = plt.subplots(figsize=(8, 4))
    count = max([s.mission_count() for s in sets] + [1])
    width = 0.8 / len(sets)
    drawn = False
    for i, s in enumerate(sets):
        per_mission = defaultdict(list)
        for r in s.runs:
            for m in first_lap(r):
                per_mission[m["mission"]].append(m["took"] / 60.0)
        missions = [m for m in range(1, count + 1) if per_mission[m]]
        if not missions:
            continue
        positions = [m + (i - (len(sets) - 1) / 2) * width for m in missions]
        box = ax.boxplot([per_mission[m] for m in missions], positions=positions, widths=width * 0.85,
                         patch_artist=True, manage_ticks=False, showfliers=True)
        for patch in box["boxes"]:
            patch.set_facecolor(COLOURS[i])
            patch.set_alpha(0.45)
        for median in box["medians"]:
            median.set_color("black")
        ax.plot([], [], color=COLOURS[i], linewidth=8, alpha=0.45, label=s.label)
        drawn = True
    # Under each mission: how many sessions finished it (per run set when comparing).
    ticks = []
    for m in range(1, count + 1):
        finished = [sum(1 for r in s.runs if any(x["mission"] == m for x in first_lap(r))) for s in sets]
        ticks.append(f"{m}\n" + " / ".join(f"n={n}" for n in finished))
    ax.set_xticks(range(1, count + 1), ticks, fontsize=8)
    ax.set_xlim(0.5, count + 0.5)
    ax.set_xlabel("story mission, first pass through the chain (n = sessions that finished it)")
    ax.set_ylabel("simulated minutes to finish")
    ax.set_ylim(bottom=0)
    ax.grid(axis="y", alpha=0.3)
    if drawn and len(sets) > 1:
        ax.legend(fontsize=8)
    elif not drawn:
        empty_note(ax, "no story mission was finished")
    return fig


def first_lap(run):
    """The story missions finished on the first pass through the chain (it starts over after its last)."""
    return [m for m in run["storyMissions"] if m.get("lap", 1) == 1]


def reached(run, mission):
    """Whether the session got to play the given story mission on its first pass (1 is the first)."""
    return len(first_lap(run)) + 1 >= mission


def chart_deaths(sets):
    fig, ax = plt.subplots(figsize=(8, 4))
    count = max([s.mission_count() for s in sets] + [1])
    width = 0.8 / len(sets)
    x = np.arange(1, count + 1)
    for i, s in enumerate(sets):
        rates = []
        for m in x:
            players = [r for r in s.runs if reached(r, m)]
            deaths = sum(r["deathsByStoryMission"].get(str(m), 0) for r in players)
            rates.append(deaths / len(players) if players else 0)
        bars = ax.bar(x + (i - (len(sets) - 1) / 2) * width, rates, width, color=COLOURS[i], label=s.label)
        ax.bar_label(bars, fmt="%.2f", fontsize=7, padding=2)
    ax.set_xticks(x)
    ax.set_xlabel("story mission running at the death (first pass through the chain)")
    ax.set_ylabel("deaths per session that reached it")
    ax.grid(axis="y", alpha=0.3)
    ax.margins(y=0.15)
    legend(ax, sets)
    if not any(s.runs for s in sets):
        empty_note(ax)
    return fig


def per_session_bars(sets, names, value, ylabel, xlabel=None):
    fig, ax = plt.subplots(figsize=(8, 4))
    width = 0.8 / len(sets)
    x = np.arange(len(names))
    for i, s in enumerate(sets):
        means = [np.mean([value(s, r, key) for r in s.runs]) if s.runs else 0 for key, _ in names]
        bars = ax.bar(x + (i - (len(sets) - 1) / 2) * width, means, width, color=COLOURS[i], label=s.label)
        ax.bar_label(bars, fmt="%.2f" if max(means + [0]) < 10 else "%.1f", fontsize=7, padding=2)
    ax.set_xticks(x, [label for _, label in names], rotation=15, ha="right")
    ax.set_ylabel(ylabel)
    if xlabel:
        ax.set_xlabel(xlabel)
    ax.grid(axis="y", alpha=0.3)
    legend(ax, sets)
    ax.margins(y=0.15)
    if not any(s.runs for s in sets):
        empty_note(ax)
    return fig


def chart_ads(sets):
    names = [(k, k.replace(" (not shown)", "\n(requested, not shown)")) for k in AD_KINDS]
    return per_session_bars(sets, names, lambda s, r, k: r["ads"].get(k, 0) / s.hours(r),
                            "ads per simulated hour (mean of sessions)")


def chart_purchases(sets):
    return per_session_bars(sets, SHOP_ITEMS, lambda s, r, k: r["purchases"].get(k, 0),
                            "purchases per session (mean)")


def chart_reach(sets):
    fig, ax = plt.subplots(figsize=(8, 4))
    count = max([s.mission_count() for s in sets] + [1])
    width = 0.8 / len(sets)
    # One bar more than there are missions: the sessions that finished the whole chain.
    x = np.arange(1, count + 2)
    for i, s in enumerate(sets):
        share = [100.0 * sum(1 for r in s.runs if reached(r, m)) / len(s.runs) if s.runs else 0 for m in x]
        bars = ax.bar(x + (i - (len(sets) - 1) / 2) * width, share, width, color=COLOURS[i], label=s.label)
        ax.bar_label(bars, fmt="%.0f%%", fontsize=7, padding=2)
    ax.set_xticks(x, [str(m) for m in x[:-1]] + ["all\nfinished"])
    ax.set_xlabel("story mission")
    ax.set_ylabel("sessions that reached it (%)")
    ax.set_ylim(0, 110)
    ax.grid(axis="y", alpha=0.3)
    legend(ax, sets, loc="upper right")
    if not any(s.runs for s in sets):
        empty_note(ax)
    return fig


def pct(values, q):
    return float(np.percentile(values, q)) if values else float("nan")


def spread(values, unit=""):
    """Median with the 10th-90th percentile range."""
    if not values:
        return "-"
    return f"{pct(values, 50):.0f}{unit} ({pct(values, 10):.0f}-{pct(values, 90):.0f})"


def mean(values, digits=1, unit=""):
    return f"{np.mean(values):.{digits}f}{unit}" if values else "-"


def share(part, whole):
    return f"{100.0 * part / whole:.0f}% ({part} of {whole})" if whole else "-"


def headline(s):
    runs = s.runs
    per_hour = lambda f: [f(r) / s.hours(r) for r in runs]  # noqa: E731
    count = s.mission_count()
    offers = sum(r["keepWeapons"]["offers"] for r in runs)
    taken = sum(r["keepWeapons"][k] for r in runs for k in ("finished", "skipped", "failed"))
    kept = sum(r["keepWeapons"]["finished"] for r in runs)
    rewarded = {k: sum(r["rewardedVideos"][k] for r in runs) for k in ("finished", "skipped", "failed")}
    rewarded_all = sum(rewarded.values())
    rows = [
        ("Sessions completed", f"{len(runs)} of {s.batch.get('runs', len(runs) + len(s.failures))}"),
        ("Simulated minutes per session", f"{s.batch.get('seconds', runs[0]['seconds'] if runs else 0) / 60:g}"),
        ("Money at the end, median (10th-90th)", spread([r["money"] for r in runs], "$")),
        ("Money earned per simulated hour, median (10th-90th)", spread(per_hour(lambda r: r["moneyEarned"]), "$")),
        ("Money spent per simulated hour, median (10th-90th)", spread(per_hour(lambda r: r["moneySpent"]), "$")),
        ("Coins at the end, median (10th-90th)", spread([r["coins"] for r in runs])),
        ("Story missions finished per session, replays included, median (10th-90th)",
         spread([r["storyMissionsCompleted"] for r in runs])),
        (f"Sessions that finished the whole chain of {count} story missions",
         share(sum(1 for r in runs if count > 0 and len(first_lap(r)) >= count), len(runs))),
        ("Time to finish the whole chain, median (10th-90th)",
         spread([first_lap(r)[-1]["completedAt"] / 60 for r in runs if count > 0 and len(first_lap(r)) >= count],
                " min")),
        ("Side missions finished per session, median (10th-90th)",
         spread([r["sideMissionsCompleted"] for r in runs])),
        ("Deaths per simulated hour, mean", mean(per_hour(lambda r: r["deaths"]))),
        ("Kills per simulated hour, mean (police / swat / mafia)",
         " / ".join(mean(per_hour(lambda r, k=k: r["kills"][k])) for k in ("police", "swat", "mafia"))),
        ("Highest wanted level, median (10th-90th)", spread([r["maxStars"] for r in runs], " stars")),
        ("Interstitials seen per simulated hour, mean",
         mean(per_hour(lambda r: r["ads"]["house interstitial"] + r["ads"]["network interstitial"]))),
        ("Rewarded videos: finished / skipped / failed",
         " / ".join(share(rewarded[k], rewarded_all) for k in ("finished", "skipped", "failed"))),
        ("Keep-weapons offers per session, mean", mean([r["keepWeapons"]["offers"] for r in runs], 2)),
        ("Keep-weapons video taken (share of offers)", share(taken, offers)),
        ("Keep-weapons video watched to the end (share of offers)", share(kept, offers)),
        ("Shop purchases per session, mean", mean([sum(r["purchases"].values()) for r in runs], 2)),
        ("Sessions that logged error lines", share(sum(1 for r in runs if r["errorLines"] > 0), len(runs))),
        ("Sessions that failed (crash, kill or timeout)", str(len(s.failures))),
    ]
    if s.batch.get("sessionsPerMinute"):
        rows.append(("Throughput (wall clock)",
                     f"{s.batch['sessionsPerMinute']:.1f} sessions per minute on {s.batch.get('jobs')} workers"))
    return rows


def page(sets, charts):
    title = "Balance report" + (f": {sets[0].label} against {sets[1].label}" if len(sets) == 2 else "")
    out = [
        "<!DOCTYPE html>",
        "<html lang='en'><head><meta charset='utf-8'>",
        f"<title>{html.escape(title)}</title>",
        "<style>body{font-family:sans-serif;margin:2em auto;max-width:110em;padding:0 1em;color:#222}"
        ".charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(36em,1fr));gap:0 2em}"
        "h2{margin-top:1.6em;border-bottom:1px solid #ddd}table{border-collapse:collapse;font-size:0.92em}"
        "td,th{border:1px solid #ccc;padding:0.3em 0.7em;text-align:left;vertical-align:top}"
        "th{background:#f2f2f2}td.num{text-align:right;white-space:nowrap}img{max-width:100%}"
        "pre{margin:0;font-size:0.85em;white-space:pre-wrap}.note{color:#555;font-size:0.9em}</style>",
        "</head><body>",
        f"<h1>{html.escape(title)}</h1>",
    ]
    for s in sets:
        b = s.batch
        out.append(
            f"<p class='note'><b>{html.escape(s.label)}</b> ({html.escape(os.path.abspath(s.folder))}): "
            f"{b.get('runs', len(s.runs))} sessions, seeds {b.get('seedBase', '?')} to "
            f"{b.get('seedBase', 0) + b.get('runs', 1) - 1}, {b.get('seconds', 0):g} simulated seconds each"
            + (f", graphics level {b['graphics']}" if b.get("graphics", -1) >= 0 else "")
            + (f", remote document {html.escape(b['remote'])}" if b.get("remote") else "")
            + ".</p>")
    out.append("<h2>Headline numbers</h2><table><tr><th></th>"
               + "".join(f"<th>{html.escape(s.label)}</th>" for s in sets) + "</tr>")
    tables = [headline(s) for s in sets]
    for i, (name, _) in enumerate(tables[0]):
        out.append(f"<tr><td>{html.escape(name)}</td>"
                   + "".join(f"<td class='num'>{html.escape(t[i][1])}</td>" for t in tables) + "</tr>")
    out.append("</table>")
    out.append("<div class='charts'>")
    for name, png in charts:
        out.append(f"<div><h2>{html.escape(name)}</h2>")
        out.append(f"<img alt='{html.escape(name)}' src='data:image/png;base64,{png}'></div>")
    out.append("</div>")
    failures = [(s, f) for s in sets for f in s.failures]
    out.append("<h2>Failed sessions</h2>")
    if not failures:
        out.append("<p>None.</p>")
    else:
        out.append("<table><tr><th>Runs</th><th>Seed</th><th>What happened</th><th>Last lines</th></tr>")
        for s, f in failures:
            last = html.escape("\n".join(f.get("lastLines", [])[-6:]))
            out.append(f"<tr><td>{html.escape(s.label)}</td><td class='num'>{f['seed']}</td>"
                       f"<td>{html.escape(f['reason'])}</td><td><pre>{last}</pre></td></tr>")
        out.append("</table>")
    out.append("</body></html>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder to write report.html into")
    parser.add_argument("runs", nargs="+", help="one or two balance output folders")
    args = parser.parse_args()
    if len(args.runs) > 2:
        parser.error("at most two run folders")
    labels = [os.path.basename(os.path.normpath(d)) or d for d in args.runs]
    if len(labels) == 2 and labels[0] == labels[1]:
        labels = [os.path.normpath(d) for d in args.runs]
    try:
        sets = [RunSet(d, label) for d, label in zip(args.runs, labels)]
    except BadInput as e:
        print(f"balance_report.py: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"balance_report.py: {e.filename or ''}: {e.strerror}", file=sys.stderr)
        return 1
    drawers = [chart_money, chart_mission_times, chart_deaths, chart_ads, chart_purchases, chart_reach]
    charts = []
    for name, draw in zip(CHARTS, drawers):
        fig = draw(sets)
        charts.append((name, figure_png(fig)))
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, "report.html")
    with open(path + ".part", "w") as f:
        f.write(page(sets, charts))
    os.replace(path + ".part", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
