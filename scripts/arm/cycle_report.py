"""Formats the cycle model's reports (one file per model and mode, from scripts/arm/cycle-table.sh) as
Markdown tables: cycles, cycles per instruction and frames per second at 200 MHz; the sensitivity to the line
fill; the causes for every frame; and, for the slowest frame, its cycles by function and cause. The headline
figures are the console's own mapping of its screen, uncached and unbuffered (its kernel maps the display's
memory so for a program; only the optional "MMU hack" module makes it bufferable), the write-buffered ones
beside them."""
import os
import re
import subprocess
import sys

CLOCK = 200e6
MODELS = ["cube", "face-mask", "cow", "teapot", "bust", "car"]
MODES = [(1, "points"), (2, "wireframe"), (4, "flat"), (8, "Gouraud"), (16, "environment")]
CAUSES = ["issue", "interlock", "branch", "imiss", "dmiss", "frame", "wbuf"]


def read(path):
    """(instructions, {(fill, mode): (cycles, {cause: cycles})}, {(fill, mode): {function: [cycles per cause]}})"""
    insns, configs, fns, index = None, {}, {}, {}
    with open(path) as f:
        for line in f:
            p = line.split()
            if p[0] == "insns":
                insns = int(p[1])
            elif p[0] == "config":
                key = (float(p[3]), p[5])
                index[p[1]] = key
                configs[key] = (float(p[7]), {p[i]: float(p[i + 1]) for i in range(8, len(p), 2)})
            elif p[0] == "fn":
                fns.setdefault(index[p[1]], {})[" ".join(p[2:-7])] = [float(x) for x in p[-7:]]
    return insns, configs, fns


def short_names(mangled, plt):
    """Demangled names without parameter lists; library code by the PLT entry it was reached through."""
    names = {}
    plain = [m for m in mangled if not m.startswith("lib@")]
    out = subprocess.run(["c++filt"], input="\n".join(plain), capture_output=True, text=True).stdout.split("\n")
    for m, d in zip(plain, out):
        d = d.replace("(anonymous namespace)::", "").split(" [clone")[0]
        depth, cut = 0, len(d)
        for i, c in enumerate(d):
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif c == "(" and depth == 0:
                cut = i
                break
        names[m] = d[:cut].replace("pocket3d::", "").replace("void ", "")
    for m in mangled:
        if m.startswith("("):
            names[m] = "(no symbol: PLT entries)"
        if m.startswith("lib@"):
            names[m] = plt.get(int(m[4:], 16), m) + " (library)"
    return names


def main():
    work, time_ms = sys.argv[1], sys.argv[2]
    plt = {}
    with open(os.path.join(work, "plt.txt")) as f:
        for line in f:
            a, name = line.split()
            plt[int(a, 16)] = name
    data, copied, first = {}, {}, {}
    for m in range(6):
        for d, _ in MODES:
            for table, prefix in ((data, "m"), (copied, "c"), (first, "f")):
                path = os.path.join(work, f"{prefix}{m}-d{d}.txt")
                table[m, d] = read(path) if os.path.exists(path) and os.path.getsize(path) else None
    cells_out = os.environ.get("CELLS_OUT")
    if cells_out:   # only the cycles of every cell, screen unbuffered, M = 24 and 40, for cycle-table.sh --all
        with open(cells_out, "w") as f:
            for (m, d), r in sorted(data.items()):
                if r and (24.0, "unbuffered") in r[1] and (40.0, "unbuffered") in r[1]:
                    f.write(f"{m} {d} {r[1][24.0, 'unbuffered'][0]:.0f} {r[1][40.0, 'unbuffered'][0]:.0f}\n")
        return

    def cell(m, d, fill, mode):
        r = data[m, d]
        if not r or (fill, mode) not in r[1]:
            return "failed"
        cyc = r[1][fill, mode][0]
        return f"{cyc / 1e3:.0f}k ({cyc / r[0]:.2f}) · {CLOCK / cyc:.0f}"

    def combined(m, d):
        r = data[m, d]
        if not r or (24.0, "unbuffered") not in r[1]:
            return "failed"
        b, u = r[1][24.0, "buffered"][0], r[1][24.0, "unbuffered"][0]
        return f"{r[0] / 1e3:.0f}k · {u / 1e3:.0f}k ({u / r[0]:.2f}) · **{CLOCK / u:.0f}** / {CLOCK / b:.0f}"

    print(f"ARM instructions and ARM920T cycles per frame at t = {time_ms} ms (cycle model, line fill 24 cycles, "
          "the screen uncached and unbuffered as the console maps it), as `instructions · cycles (cycles per "
          "instruction) · **frames per second at 200 MHz** / the same with the screen write-buffered`:\n")
    print("| model | " + " | ".join(n for _, n in MODES) + " |")
    print("| --- |" + " ---: |" * len(MODES))
    for m in range(6):
        print(f"| {MODELS[m]} | " + " | ".join(combined(m, d) for d, _ in MODES) + " |")
    print()
    print("Screen write-buffered (the console with the MMU hack loaded): `cycles (cycles per instruction) · frames "
          "per second`:\n")
    print("| model | " + " | ".join(n for _, n in MODES) + " |")
    print("| --- |" + " ---: |" * len(MODES))
    for m in range(6):
        print(f"| {MODELS[m]} | " + " | ".join(cell(m, d, 24.0, "buffered") for d, _ in MODES) + " |")
    print()

    def copy_cell(m, d, fill):
        r, c = data[m, d], copied[m, d]
        if not r or not c or (fill, "unbuffered") not in c[1]:
            return "failed"
        direct, copy = r[1][fill, "unbuffered"][0], c[1][fill, "unbuffered"][0]
        return f"{copy / 1e3:.0f}k · **{CLOCK / copy:.0f}** ({(copy - direct) / 1e3:+.0f}k)"

    for fill in (24.0, 40.0):
        print(f"Drawn into ordinary memory and copied to the screen, the copy clearing it on the way "
              f"(`POCKET3D_FRAME_COPY`), screen unbuffered, M = {fill:.0f}: `cycles · **frames per second** "
              "(against drawing straight into the screen)`:\n")
        print("| model | " + " | ".join(n for _, n in MODES) + " |")
        print("| --- |" + " ---: |" * len(MODES))
        for m in range(6):
            print(f"| {MODELS[m]} | " + " | ".join(copy_cell(m, d, fill) for d, _ in MODES) + " |")
        print()

    print("The first frame after start-up against the steady frame (the second of two 16 ms apart), screen "
          "unbuffered, M = 24: start-up fills every table a frame reads, so what differs is the caches (the code's first run):\n")
    print("| model | mode | first frame | steady frame | difference | instructions, first / steady |")
    print("| --- | --- | ---: | ---: | ---: | ---: |")
    for m in range(6):
        for d, name in MODES:
            f, r = first.get((m, d)), data[m, d]
            if f and r:
                a, b = f[1][24.0, "unbuffered"][0], r[1][24.0, "unbuffered"][0]
                print(f"| {MODELS[m]} | {name} | {a / 1e3:.0f}k | {b / 1e3:.0f}k | {100 * (a - b) / b:+.1f}% | "
                      f"{f[0]} / {r[0]} |")
    print()

    print("Sensitivity to the line fill M (frames per second at 200 MHz, screen unbuffered / write-buffered):\n")
    print("| model | mode | M = 12 | M = 24 | M = 40 |")
    print("| --- | --- | ---: | ---: | ---: |")
    for m in range(6):
        for d, name in MODES:
            r = data[m, d]
            if not r:
                continue
            cells = []
            for fill in (12.0, 24.0, 40.0):
                b, u = r[1].get((fill, "buffered")), r[1].get((fill, "unbuffered"))
                cells.append(f"{CLOCK / u[0]:.0f} / {CLOCK / b[0]:.0f}" if b and u else "-")
            print(f"| {MODELS[m]} | {name} | " + " | ".join(cells) + " |")
    print()

    print("Where the cycles go, M = 24, screen unbuffered (per cent of the frame's cycles; core = issue + load "
          "interlocks + taken branches):\n")
    print("| model | mode | cycles | issue | interlock | branch | I-miss | D-miss | screen | write buffer |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for m in range(6):
        for d, name in MODES:
            r = data[m, d]
            if not r:
                continue
            cyc, causes = r[1][24.0, "unbuffered"]
            print(f"| {MODELS[m]} | {name} | {cyc / 1e3:.0f}k | " +
                  " | ".join(f"{100 * causes[c] / cyc:.1f}" for c in CAUSES) + " |")
    print()

    ok = [(r[1][24.0, "unbuffered"][0], m, d) for (m, d), r in data.items() if r]
    if not ok:
        return
    _, m, d = max(ok)
    # MODEL:MODE, or MODEL:MODE:FILL for a line fill of 12 or 40 cycles
    frames = [(m, d, True, 24.0)] + [(int(x[0]), int(x[1]), False, float(x[2]) if len(x) > 2 else 24.0)
                                     for x in (a.split(":") for a in sys.argv[3:])]
    for m, d, slowest, fill in frames:
        if data[m, d]:
            by_function(data[m, d], m, d, slowest, plt, fill)


def by_function(r, m, d, slowest, plt, fill=24.0):
    cyc = r[1][fill, "unbuffered"][0]
    fns = r[2][fill, "unbuffered"]
    names = short_names(list(fns), plt)
    what = "The slowest frame, " if slowest else ""
    print(f"{what}{MODELS[m]} {dict(MODES)[d]} ({cyc / 1e3:.0f}k cycles, M = {fill:.0f}, screen unbuffered), by "
          "function and cause (thousands of cycles):\n")
    print("| function | total | % | issue | interlock | branch | I-miss | D-miss | frame | write buffer |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    rows = sorted(fns.items(), key=lambda kv: -sum(kv[1]))
    shown = rows[:12]
    rest = [sum(col) for col in zip(*[v for _, v in rows[12:]])] if len(rows) > 12 else None
    for mangled, v in shown:
        print(f"| `{names[mangled]}` | {sum(v) / 1e3:.1f} | {100 * sum(v) / cyc:.1f} | " +
              " | ".join(f"{x / 1e3:.1f}" for x in v) + " |")
    if rest:
        print(f"| {len(rows) - 12} others | {sum(rest) / 1e3:.1f} | {100 * sum(rest) / cyc:.1f} | " +
              " | ".join(f"{x / 1e3:.1f}" for x in rest) + " |")
    print()


if __name__ == "__main__":
    main()
