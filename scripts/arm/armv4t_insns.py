#!/usr/bin/env python3
"""Whether object files hold only instructions the ARM920T has: ARMv4T in ARM state, no coprocessor.

GCC 4.x writes no build attributes, so the objects are judged by their disassembly: every instruction must be
an ARMv4T integer instruction (data processing, multiplies, loads and stores, LDM/STM, SWP, MRS/MSR, B/BL/BX,
SVC); anything else (v5 and later: CLZ, BLX, LDRD/STRD, PLD, BKPT, the DSP Q* and SMUL*/SMLA* ones, LDREX ...;
VFP or NEON; any coprocessor access) is reported with its object and address. Data in code (`.word`) is skipped.
Usage: armv4t_insns.py OBJDUMP OBJECT ...   (exit 1 when any object holds such an instruction)
"""
import re
import subprocess
import sys

COND = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
V4T = re.compile(
    "^(?:"
    # data processing and shifts (UAL puts S before the condition, the old syntax after it), multiplies
    rf"(?:and|eor|sub|rsb|add|adc|sbc|rsc|orr|mov|bic|mvn|lsl|lsr|asr|ror|rrx|mul|mla|umull|umlal|smull|smlal)s?{COND}s?"
    rf"|(?:tst|teq|cmp|cmn){COND}p?|nop{COND}"
    # loads and stores: word, byte, halfword, signed, user-mode
    rf"|(?:ldr|str){COND}(?:b|h|sb|sh|t|bt)?|(?:ldr|str)(?:b|h|sb|sh|t|bt){COND}"
    rf"|(?:ldm|stm)(?:ia|ib|da|db|fd|fa|ed|ea)?{COND}|(?:ldm|stm){COND}(?:ia|ib|da|db|fd|fa|ed|ea)"
    rf"|(?:push|pop){COND}|swpb?{COND}|swp{COND}b|mrs{COND}|msr{COND}"
    rf"|(?:b|bl|bx){COND}|(?:svc|swi){COND}"
    ")$")
DATA = re.compile(r"^\.(?:word|short|hword|byte|inst)")
INSN = re.compile(r"^\s*([0-9a-f]+):\t[0-9a-f ]+\t([^\t ]+)")


def kind(mnemonic):
    if re.match(r"^(?:mcr|mrc|cdp|ldc|stc)", mnemonic):
        return "coprocessor"
    # objdump names coprocessor 1 and 2 operations by the FPA's mnemonics
    if re.match(r"^(?:adf|suf|rsf|muf|dvf|rdf|pow|rpw|rmf|fml|fdv|frd|pol|mvf|mnf|abs|rnd|sqt|log|lgn|exp|sin|cos|"
                r"tan|asn|acs|atn|urd|nrm|flt|fix|wfs|rfs|wfc|rfc|cmf|cnf|ldf|stf|lfm|sfm)", mnemonic):
        return "FPA coprocessor"
    if mnemonic.startswith("v") or re.match(r"^f(?:ld|st|mx|mr|mdr|msr|cpy|add|sub|mul|div|cmp|sito|ui|to)", mnemonic):
        return "VFP"
    return "not ARMv4T"


def main():
    objdump, objects = sys.argv[1], sys.argv[2:]
    bad_objects = 0
    count = 0
    for obj in objects:
        text = subprocess.run([objdump, "-d", obj], check=True, capture_output=True, text=True).stdout
        bad = {}
        for line in text.splitlines():
            m = INSN.match(line)
            if not m or DATA.match(m.group(2)):
                continue
            count += 1
            mnemonic = m.group(2)
            if not V4T.match(mnemonic):
                bad.setdefault(mnemonic, []).append(m.group(1))
        if bad:
            bad_objects += 1
            found = ", ".join(f"{n} ({kind(n)}, {len(a)}x, first at 0x{a[0]})" for n, a in sorted(bad.items()))
            print(f"FAULT: {obj}: instructions the ARM920T lacks: {found}")
    print(f"instructions: {count} in {len(objects)} objects; "
          + ("all ARMv4T, no coprocessor" if bad_objects == 0 else f"{bad_objects} objects with others"))
    return 1 if bad_objects else 0


if __name__ == "__main__":
    sys.exit(main())
