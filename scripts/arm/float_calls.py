#!/usr/bin/env python3
"""Which functions on the per-frame path call a software floating-point helper (or the maths library).

Reads `objdump -d -C` of the linked ARM snapshot tool, follows direct calls and tail calls from the frame
entry points, and prints, for every reachable function of ours that calls a helper, the helpers it calls.
Usage: float_calls.py DISASSEMBLY [--allow NAME ...]   (exit 1 when a function outside the allowed ones calls one)
"""
import re
import sys

ROOTS = ("pocket3d::draw_frame_at(", "pocket3d::draw_readout(")
# EABI soft-float entry points: arithmetic, comparisons and conversions in single and double precision.
HELPER = re.compile(r"^__aeabi_(f|d|u?i2[fd]|u?l2[fd])")
LIBM = re.compile(r"^(sin|cos|sincos|tan|log|exp|pow|sqrt|atan2?|floor|ceil|fmod|round|trunc)[fl]?(@plt)?$")

def parse(path):
    funcs, current = {}, None
    head = re.compile(r"^[0-9a-f]+ <(.*)>:$")
    call = re.compile(r"^\s*[0-9a-f]+:\s+(bl|b)(?:eq|ne|cs|cc|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?\s+[0-9a-f]+ <(.*)>$")
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = head.match(line)
        if m:
            current = m.group(1)
            funcs.setdefault(current, set())
            continue
        m = call.match(line)
        if m and current is not None:
            target = m.group(2)
            if re.search(r"\+0x[0-9a-f]+$", target):
                continue   # a branch inside a function
            funcs[current].add(target)
    return funcs

def short(name):
    return name.split("(")[0].replace("@plt", "")

def main():
    args = sys.argv[1:]
    allowed = set(args[args.index("--allow") + 1:]) if "--allow" in args else None
    funcs = parse(args[0])
    is_helper = lambda n: HELPER.match(n) or LIBM.match(n)
    seen, todo = set(), [f for f in funcs if f.startswith(ROOTS)]
    while todo:
        f = todo.pop()
        if f in seen or is_helper(f):
            continue
        seen.add(f)
        todo.extend(t for t in funcs.get(f, ()) if t in funcs or t.endswith("@plt"))
    faults = 0
    for f in sorted(seen):
        used = sorted({short(t) for t in funcs.get(f, ()) if is_helper(t)})
        if not used:
            continue
        ok = allowed is None or any(short(f).endswith(a) for a in allowed)
        faults += not ok
        print(f"{'   ' if ok else 'FAULT'} {short(f)}: {' '.join(used)}")
    idiv = sorted({short(t) for f in seen for t in funcs.get(f, ()) if re.match(r"^__aeabi_u?[il]div", t)})
    if idiv:
        print(f"    (integer division helpers on the path, no float: {' '.join(idiv)})")
    print(f"per-frame functions followed: {len(seen)}; calling float helpers: "
          f"{sum(1 for f in seen if any(is_helper(t) for t in funcs.get(f, ())))}")
    return 1 if faults else 0

if __name__ == "__main__":
    sys.exit(main())
