/* Holds a qemu user-mode run to the ARM920T's (ARMv4T) memory rule: every data access naturally aligned, words
 * on 4 bytes and halfwords on 2. qemu performs a misaligned access byte for byte, as ARMv6 and later do, so a
 * program that makes one draws the same under qemu while the console rotates the loaded word (or stores it at
 * the address rounded down) and draws something else.
 *
 *   qemu-arm -plugin ./libalign_check.so PROGRAM      (or QEMU_PLUGIN=./libalign_check.so qemu-arm PROGRAM)
 *
 * The first misaligned access ends the run at once with exit status 99 and one line on stderr:
 *   FAULT: misaligned 4-byte store to 0x... by the instruction at 0x... (function): not allowed on ARMv4T
 * The address is the run-time one, which is the link-time one for a program that is not position-independent
 * (every ARM program of ours). With -d plugin, a run that ends normally says how many accesses it checked.
 * The C library is checked too: an old-ABI program links its library in. LDM, STM and SWP are left to qemu,
 * which refuses them misaligned itself (SIGBUS), and byte accesses cannot be misaligned. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { fault_status = 99 };

struct insn_at {
    uint64_t vaddr;
    const char *symbol;
};

/* User mode runs one guest thread here; the count (of the accesses checked at run time) is only a witness that
 * the check ran. */
static uint64_t checked;

static void on_mem(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void *data)
{
    (void)vcpu;
    const unsigned shift = qemu_plugin_mem_size_shift(info);
    ++checked;
    if ((vaddr & ((UINT64_C(1) << shift) - 1)) == 0)
        return;
    const struct insn_at *in = data;
    fprintf(stderr,
            "FAULT: misaligned %u-byte %s to 0x%08" PRIx64 " by the instruction at 0x%08" PRIx64
            " (%s): not allowed on ARMv4T\n",
            1u << shift, qemu_plugin_mem_is_store(info) ? "store" : "load", vaddr, in->vaddr,
            in->symbol && *in->symbol ? in->symbol : "no symbol");
    fflush(stderr);
    _exit(fault_status); /* now: what the guest does next would already be wrong on the console */
}

/* 0 for an ARM instruction that cannot make a misaligned access qemu lets through, which then costs nothing
 * when it runs: no access, byte accesses only, a PC-relative word at an aligned address, or LDM, STM and SWP,
 * which qemu itself refuses when misaligned (SIGBUS). Everything else is checked, 2-byte (Thumb) instructions
 * too; the ARMv4T and v5TE cores have no 4-byte Thumb instruction but BL, which makes no data access. */
static int needs_check(const struct qemu_plugin_insn *insn)
{
    if (qemu_plugin_insn_size(insn) != 4)
        return 1;
    uint32_t w;
    memcpy(&w, qemu_plugin_insn_data(insn), 4);
    const unsigned cond = w >> 28, op = (w >> 25) & 7;
    if (cond == 15)
        return 0; /* PLD, BLX and the like: no data access */
    switch (op) {
    case 0:
        if ((w & 0x90) != 0x90 || (w & 0x60) == 0)
            return 0;             /* data processing, multiplies, SWP, exclusives */
        return (w & 0x00100060) != 0x00100040; /* all but LDRSB: halfwords, LDRD, STRD */
    case 2:
        if (w & (1u << 22))
            return 0;             /* LDRB, STRB */
        if (((w >> 16) & 15) == 15 && (w & (1u << 24)) && !(w & (1u << 21))) {
            const uint64_t pc = qemu_plugin_insn_vaddr(insn) + 8, imm = w & 0xFFF;
            return (((w & (1u << 23)) ? pc + imm : pc - imm) & 3) != 0; /* a literal: its address is known */
        }
        return 1;
    case 3:
        return !(w & 0x10) && !(w & (1u << 22)); /* LDR, STR with a register offset; bit 4: media, undefined */
    case 6:
        return 1;                 /* LDC, STC */
    default:
        return 0;                 /* data processing with an immediate, LDM, STM, branches, MCR, MRC, SWI */
    }
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (!needs_check(insn))
            continue;
        struct insn_at *in = malloc(sizeof *in);
        if (!in) {
            fprintf(stderr, "align_check: out of memory\n");
            _exit(fault_status);
        }
        in->vaddr = qemu_plugin_insn_vaddr(insn);
        in->symbol = qemu_plugin_insn_symbol(insn);
        /* Called only for the accesses an instruction makes: none when its condition fails. */
        qemu_plugin_register_vcpu_mem_cb(insn, on_mem, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, in);
    }
}

static void at_exit(qemu_plugin_id_t id, void *data)
{
    (void)id;
    (void)data;
    char line[80];
    snprintf(line, sizeof line, "align_check: %" PRIu64 " accesses, all aligned\n", checked);
    qemu_plugin_outs(line);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    if (argc > 0) {
        fprintf(stderr, "align_check: takes no arguments (got '%s')\n", argv[0]);
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
