/* A cycle-approximate model of the console's ARM920T (ARM9TDMI core, 16 KB + 16 KB caches, write buffer) as a
 * qemu TCG plugin. Every executed instruction and every memory access is charged by the rules below; the
 * result is cycles per window (see insn_count.c for from/to), split by function and by cause.
 *
 *   qemu-arm -plugin ./libcycle_model.so,from=0x..,to=0x..,link_start=0x..[,frame=0x..][,frame_size=N]
 *            [,fill=M ...][,out=FILE][,pcs=FILE] -d plugin PROGRAM
 *
 * pcs=FILE also writes, for the last window, "address cycles executions" per instruction (link-time address,
 * hex), at M = 24 with the frame unbuffered: each instruction is charged the time to the next one
 * (scripts/arm/cycle-profile.sh lays it beside the disassembly).
 *
 * One run models several memory set-ups at once: each line fill M given (default 12, 24 and 40 cycles), with
 * the frame memory write-buffered and unbuffered. Hits and misses depend only on the order of the accesses,
 * not on their timing, so the caches are shared and only the clocks, write buffers and bus differ.
 * Windows may repeat (a frame drawn twice): each opening starts the tables afresh, so the report is the last
 * closed window, with the caches as the previous frame left them.
 *
 * Assumptions, in the order the model applies them (cycles of the 200 MHz core clock):
 * Core (ARM9TDMI pipeline; the plugin sees instruction bytes and memory accesses but not registers)
 *  - Data processing 1; +1 with a register-specified shift; +2 when it writes the PC and the PC really
 *    changes (the next executed address is not the fall-through). MRS/MSR, CLZ, SWI, coprocessor: 1.
 *  - B, BL, BX, BLX: 1 when not taken or condition-failed, 3 when taken; taken = the next executed instruction
 *    is not at the fall-through address. No prediction.
 *  - LDR/STR (any size) 1; LDR into the PC +4 when it branches. LDM/STM one cycle per register transferred
 *    (LDRD/STRD of v5TE library code: 2), LDM with the PC +4 when it branches. SWP 2.
 *  - Condition-failed loads and stores make no memory access, so they cost 1 and set no interlock (qemu's
 *    instruction callback fires for every instruction, condition-failed ones included; the memory callbacks
 *    fire only for accesses made). Condition-failed data processing is charged as executed (1 cycle either
 *    way); condition-failed multiplies cannot be told apart and are charged as executed.
 *  - Load interlocks: the next instruction reading the loaded register (as any operand, store data and base
 *    included, condition-failed or not) stalls 1 cycle after a word load, 2 after a byte or halfword load;
 *    the instruction after next stalls 1 after a byte or halfword load. For LDM only the last register
 *    loaded (the highest numbered) can interlock, by 1 cycle.
 *  - MUL/MLA 3.5 and the long multiplies 4.5: the middle of their early-termination ranges (2-5 and 3-6),
 *    because the plugin cannot read Rs. No interlock on a multiply result. v5TE SMULxy/SMLAxy: as MUL.
 *  - Thumb code (none of ours; only if a library used it): 1 per instruction, +2 for a taken branch.
 *  - No TLB misses, page walks or interrupts.
 * Caches (virtually addressed, as on the ARM920T: qemu's guest addresses are the ones the caches would see)
 *  - 16 KB instruction and 16 KB data cache, each 8 sets of 64 ways of 32-byte lines (set = address bits
 *    7:5), round-robin replacement within a set.
 *  - Instruction fetch: a miss fills the line (M cycles).
 *  - Data: write-back. A load miss allocates and fills the line (M cycles); a dirty victim is written back
 *    through the write buffer as one 8-word entry. A store hit only marks the line dirty; a store miss does
 *    not allocate and goes to the write buffer.
 *  - The frame's bytes (frame=, frame_size=, default 153,600) are uncached: every load or store there goes
 *    to memory. Everything else is cached.
 * Memory bus (one bus, first come first served; SDRAM timing derived from M so that a burst of 8 words
 *  costs M: a start-up of M/4 plus 3M/32 per word)
 *  - A line fill (instruction or data) and an uncached load first wait until the write buffer has drained
 *    (reads never overtake buffered writes), then take the bus: the fill M, an uncached load M/4 + 3M/32 for
 *    its first word and 3M/32 for each further word of the same LDM. The core waits for all of it.
 *  - Write buffer: 16 words and 4 addresses. A buffered store takes one address slot and one word, an STM (or
 *    consecutive words of one instruction) one slot for all its words; no merging across instructions. A
 *    store that finds no free slot or too few free words waits until the oldest entry has drained. Entries
 *    drain in order, each taking M/4 + 3M/32 per word of bus time, while the core goes on.
 *  - Frame buffered: frame stores enter the write buffer. Frame unbuffered: a frame store first waits for
 *    the write buffer to drain, then the core waits for the write itself (M/4 + 3M/32 per word, further
 *    words of one STM 3M/32 each).
 * Causes reported: core issue, load interlocks, branches (the PC-changing extra), instruction-cache
 * misses, data-cache misses (fills), frame accesses (uncached loads, unbuffered stores), write-buffer
 * stalls (full buffer, and reads or unbuffered stores waiting for it to drain).
 * Functions are named from the program's symbols; code outside the program (shared libraries) is charged to
 * "lib@ADDR", ADDR being the link-time address of the program's last instruction before it (the PLT entry).
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

#include "plugin_args.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* Time is kept in 1/32 cycles, so M/4 and 3M/32 are exact for every whole M. */
enum { tick = 32 };
enum { max_to = 16, max_configs = 8, max_fns = 4096, line_shift = 5, sets = 8, ways = 64 };
enum cause { c_issue, c_interlock, c_branch, c_imiss, c_dmiss, c_frame, c_wbuf, n_causes };
static const char *const cause_names[n_causes] = {"issue", "interlock", "branch", "imiss", "dmiss", "frame", "wbuf"};
enum { n_core_causes = c_branch + 1 };

struct insn_info {
    uint64_t vaddr, fallthrough;
    uint32_t reads;      /* registers this instruction reads */
    uint32_t load_mask;  /* registers a load from it may interlock on */
    uint32_t base;       /* ticks when executed and not changing the PC */
    uint32_t pc_extra;   /* ticks added when the next executed address is not the fall-through */
    int fn;              /* function id, -1 outside the program */
    uint8_t is_from, is_to;
};

struct cache {
    uint32_t tag[sets][ways];
    uint8_t valid[sets][ways], dirty[sets][ways];
    uint8_t next[sets];
};

struct config {
    uint64_t fill, lat, word; /* ticks */
    int buffered;
    uint64_t stall;           /* memory stall ticks so far: this config's clock is core_clock + stall */
    uint64_t bus_free;        /* when the bus finishes what it has been given */
    uint64_t done[4];
    int words[4];
    int head, count, total_words;
    uint64_t fn_stall[max_fns][n_causes];
    uint64_t window_stall;
};

static uint64_t core_clock;
static struct config configs[max_configs];
static int n_configs;
static struct cache icache, dcache;
static uint64_t fn_core[max_fns][n_core_causes];
static char *fn_names[max_fns];
static int n_fns;
static int lib_fn_overflow = -1;

static uint64_t from_addr, to_addr[max_to], link_start, bias, frame_lo, frame_size = 153600;
static int to_count, window_wanted, have_frame;
static int measuring, closed;
static uint64_t window_open_core, window_insns, insns_at_open, executed;
static const char *out_path;
/* pcs=PATH: cycles and executions per instruction address (link-time) of config pcs_config, inside the window. */
static const char *pcs_path;
static uint64_t pcs_config = 3;
enum { pcs_slots = 1 << 18 };
static uint64_t *pcs_addr, *pcs_ticks, *pcs_count;
static uint64_t pcs_prev_addr = UINT64_MAX, pcs_prev_now;

/* Dynamic state between callbacks. */
static struct insn_info *cur;
static int cur_fn, mem_index, pushed_in_insn;
static uint32_t p1_mask, p2_mask, p1_pen, p1_pen_after, p2_pen;
static uint32_t prev_pc_extra;
static uint64_t prev_fallthrough;
static int prev_fn = -1, prev_in_program;
static uint64_t last_program_vaddr, last_iline = UINT64_MAX;

static int fn_id(const char *name)
{
    for (int i = 0; i < n_fns; ++i)
        if (strcmp(fn_names[i], name) == 0)
            return i;
    if (n_fns == max_fns) {
        if (lib_fn_overflow < 0)
            lib_fn_overflow = n_fns - 1;
        return lib_fn_overflow;
    }
    fn_names[n_fns] = strdup(name);
    return n_fns++;
}

/* ---- caches */
static int cache_access(struct cache *c, uint64_t line, int allocate, int store, int *victim_dirty)
{
    const unsigned s = (unsigned)(line & (sets - 1));
    const uint32_t tag = (uint32_t)line;
    *victim_dirty = 0;
    for (int w = 0; w < ways; ++w)
        if (c->valid[s][w] && c->tag[s][w] == tag) {
            if (store)
                c->dirty[s][w] = 1;
            return 1;
        }
    if (allocate) {
        const int w = c->next[s];
        c->next[s] = (uint8_t)((w + 1) % ways);
        *victim_dirty = c->valid[s][w] && c->dirty[s][w];
        c->valid[s][w] = 1;
        c->dirty[s][w] = 0;
        c->tag[s][w] = tag;
    }
    return 0;
}

/* ---- time */
static void charge_core(int cause, uint64_t ticks)
{
    core_clock += ticks;
    if (measuring && cur_fn >= 0)
        fn_core[cur_fn][cause] += ticks;
}

static void stall(struct config *k, int fn, int cause, uint64_t ticks)
{
    k->stall += ticks;
    if (measuring && fn >= 0)
        k->fn_stall[fn][cause] += ticks;
}

static uint64_t now_of(const struct config *k) { return core_clock + k->stall; }

static void retire(struct config *k, uint64_t now)
{
    while (k->count > 0 && k->done[k->head] <= now) {
        k->total_words -= k->words[k->head];
        k->head = (k->head + 1) & 3;
        --k->count;
    }
}

static void wbuf_push(struct config *k, int fn, int words, int append)
{
    uint64_t now = now_of(k);
    retire(k, now);
    if (append && k->count > 0 && k->total_words + words <= 16) {
        const int last = (k->head + k->count - 1) & 3;
        k->words[last] += words;
        k->total_words += words;
        k->done[last] += k->word * (uint64_t)words;
        k->bus_free += k->word * (uint64_t)words;
        return;
    }
    while (k->count == 4 || k->total_words + words > 16) {
        const uint64_t t = k->done[k->head];
        stall(k, fn, c_wbuf, t - now);
        now = t;
        retire(k, now);
    }
    const uint64_t start = k->bus_free > now ? k->bus_free : now;
    const int slot = (k->head + k->count) & 3;
    k->done[slot] = start + k->lat + k->word * (uint64_t)words;
    k->words[slot] = words;
    k->total_words += words;
    ++k->count;
    k->bus_free = k->done[slot];
}

/* A transfer the core waits for: first the write buffer drains, then the bus does `ticks` of work. */
static void bus_wait(struct config *k, int fn, int cause, uint64_t ticks)
{
    const uint64_t now = now_of(k);
    if (k->bus_free > now)
        stall(k, fn, c_wbuf, k->bus_free - now);
    k->count = 0;
    k->total_words = 0;
    stall(k, fn, cause, ticks);
    k->bus_free = now_of(k);
}

/* ---- decoding (ARM state) */
static uint32_t bit(unsigned r) { return 1u << (r & 15); }

static void decode_arm(uint32_t w, struct insn_info *in)
{
    const unsigned cond = w >> 28, op = (w >> 25) & 7;
    const unsigned rn = (w >> 16) & 15, rd = (w >> 12) & 15, rs = (w >> 8) & 15, rm = w & 15;
    in->base = tick;
    in->pc_extra = 0;
    in->reads = 0;
    in->load_mask = 0;
    if (cond == 15) {
        if ((w & 0x0E000000) == 0x0A000000) /* BLX immediate */
            in->pc_extra = 2 * tick;
        return; /* PLD and the rest: 1 */
    }
    switch (op) {
    case 0:
    case 1:
        if (op == 0 && (w & 0x0FC000F0) == 0x00000090) { /* MUL, MLA */
            in->reads = bit(rm) | bit(rs) | ((w & (1u << 21)) ? bit(rd) : 0);
            in->base = 7 * tick / 2;
        } else if (op == 0 && (w & 0x0F8000F0) == 0x00800090) { /* UMULL, UMLAL, SMULL, SMLAL */
            in->reads = bit(rm) | bit(rs) | ((w & (1u << 21)) ? bit(rd) | bit(rn) : 0);
            in->base = 9 * tick / 2;
        } else if (op == 0 && (w & 0x0FB00FF0) == 0x01000090) { /* SWP, SWPB */
            in->reads = bit(rn) | bit(rm);
            in->load_mask = bit(rd);
            in->base = 2 * tick;
        } else if (op == 0 && (w & 0x0FFFFFD0) == 0x012FFF10) { /* BX, BLX register */
            in->reads = bit(rm);
            in->pc_extra = 2 * tick;
        } else if (op == 0 && (w & 0x90) == 0x90 && (w & 0x60) != 0) { /* halfword, signed byte, LDRD/STRD */
            const int load = (w >> 20) & 1, sh = (w >> 5) & 3;
            in->reads = bit(rn) | ((w & (1u << 22)) ? 0 : bit(rm));
            if (load) {
                in->load_mask = bit(rd);
            } else if (sh == 2) { /* LDRD */
                in->load_mask = bit(rd + 1);
            } else {
                in->reads |= bit(rd) | (sh == 3 ? bit(rd + 1) : 0);
            }
        } else if (op == 0 && (w & 0x0F900000) == 0x01000000) { /* MRS, MSR, CLZ, v5TE multiplies */
            if ((w & 0x90) == 0x80) { /* SMULxy, SMLAxy, ... */
                in->reads = bit(rm) | bit(rs) | bit(rd) | bit(rn);
                in->base = 7 * tick / 2;
            } else {
                in->reads = bit(rm);
            }
        } else { /* data processing (and MSR immediate) */
            const unsigned opcode = (w >> 21) & 15;
            if (opcode != 13 && opcode != 15)
                in->reads |= bit(rn);
            if (op == 0) {
                in->reads |= bit(rm);
                if (w & 0x10) {
                    in->reads |= bit(rs);
                    in->base += tick;
                }
            }
            if (rd == 15 && (opcode < 8 || opcode > 11))
                in->pc_extra = 2 * tick;
        }
        break;
    case 2:
    case 3: /* LDR, STR, LDRB, STRB */
        if (op == 3 && (w & 0x10))
            break; /* media or undefined: 1 */
        in->reads = bit(rn) | (op == 3 ? bit(rm) : 0);
        if (w & (1u << 20)) {
            if (rd == 15)
                in->pc_extra = 4 * tick;
            else
                in->load_mask = bit(rd);
        } else {
            in->reads |= bit(rd);
        }
        break;
    case 4: { /* LDM, STM: the first register's cycle here, the others per access */
        const uint32_t list = w & 0xFFFF;
        in->reads = bit(rn);
        if (w & (1u << 20)) {
            if (list & 0x8000)
                in->pc_extra = 4 * tick;
            const uint32_t regs = list & 0x7FFF;
            if (regs)
                in->load_mask = 1u << (31 - __builtin_clz(regs));
        } else {
            in->reads |= list;
        }
        break;
    }
    case 5: /* B, BL */
        in->pc_extra = 2 * tick;
        break;
    default: /* coprocessor, SWI: 1 */
        break;
    }
}

/* ---- callbacks */
static void open_window(void)
{
    memset(fn_core, 0, sizeof fn_core);
    for (int k = 0; k < n_configs; ++k) {
        memset(configs[k].fn_stall, 0, sizeof configs[k].fn_stall);
        configs[k].window_stall = configs[k].stall;
    }
    window_open_core = core_clock;
    insns_at_open = executed;
    measuring = 1;
    if (pcs_path) { /* only the last window's profile is kept, as for the functions */
        memset(pcs_addr, 0, pcs_slots * sizeof *pcs_addr);
        memset(pcs_ticks, 0, pcs_slots * sizeof *pcs_ticks);
        memset(pcs_count, 0, pcs_slots * sizeof *pcs_count);
    }
}

static void close_window(void)
{
    for (int k = 0; k < n_configs; ++k)
        configs[k].window_stall = configs[k].stall - configs[k].window_stall;
    window_open_core = core_clock - window_open_core;
    window_insns = executed - insns_at_open;
    measuring = 0;
    closed = 1;
}

static void on_insn(unsigned int vcpu, void *data)
{
    (void)vcpu;
    struct insn_info *in = data;
    /* The previous instruction changed the PC: its refill belongs to it. */
    if (prev_pc_extra && in->vaddr != prev_fallthrough) {
        const int fn = cur_fn;
        cur_fn = prev_fn;
        charge_core(c_branch, prev_pc_extra);
        cur_fn = fn;
    }
    if (pcs_path) {
        const uint64_t now = core_clock + configs[pcs_config].stall;
        if (measuring && pcs_prev_addr != UINT64_MAX) {
            uint64_t h = (pcs_prev_addr * 0x9E3779B97F4A7C15ull) >> 46;
            while (pcs_addr[h] != pcs_prev_addr && pcs_addr[h] != 0)
                h = (h + 1) & (pcs_slots - 1);
            pcs_addr[h] = pcs_prev_addr;
            pcs_ticks[h] += now - pcs_prev_now;
            ++pcs_count[h];
        }
        pcs_prev_addr = in->vaddr - bias;
        pcs_prev_now = now;
    }
    if (in->is_to && measuring)
        close_window();
    if (in->is_from && !measuring)
        open_window();

    int fn = in->fn;
    if (fn >= 0) {
        last_program_vaddr = in->vaddr;
        prev_in_program = 1;
    } else if (prev_in_program) {
        char name[40];
        snprintf(name, sizeof name, "lib@0x%" PRIx64, last_program_vaddr - bias);
        fn = fn_id(name);
        prev_in_program = 0;
    } else {
        fn = cur_fn;
    }
    cur_fn = fn;
    ++executed;

    const uint64_t line = in->vaddr >> line_shift;
    if (line != last_iline) {
        int dirty;
        last_iline = line;
        if (!cache_access(&icache, line, 1, 0, &dirty))
            for (int k = 0; k < n_configs; ++k)
                bus_wait(&configs[k], fn, c_imiss, configs[k].fill);
    }
    charge_core(c_issue, in->base);
    if (p1_mask & in->reads) {
        charge_core(c_interlock, p1_pen * tick);
        p2_mask = 0;
    } else if (p2_mask & in->reads) {
        charge_core(c_interlock, p2_pen * tick);
        p2_mask = 0;
    } else {
        p2_mask = p1_pen_after ? p1_mask : 0;
        p2_pen = p1_pen_after;
    }
    p1_mask = 0;
    cur = in;
    mem_index = 0;
    pushed_in_insn = 0;
    prev_pc_extra = in->pc_extra;
    prev_fallthrough = in->fallthrough;
    prev_fn = fn;
}

static void on_mem(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void *data)
{
    (void)vcpu;
    (void)data;
    const struct insn_info *in = cur;
    const int store = qemu_plugin_mem_is_store(info);
    const unsigned shift = qemu_plugin_mem_size_shift(info);
    const int words = shift == 3 ? 2 : 1;
    const int first = mem_index == 0;
    mem_index += words;
    /* The first word's cycle is in the instruction's base; each further word (LDM/STM, LDRD) costs one. */
    if (words - first > 0)
        charge_core(c_issue, (uint64_t)(words - first) * tick);
    if (!store && in->load_mask) {
        p1_mask = in->load_mask;
        p1_pen = shift < 2 ? 2 : 1;
        p1_pen_after = shift < 2 ? 1 : 0;
    }
    const int fn = cur_fn;
    if (have_frame && vaddr - frame_lo < frame_size) {
        for (int k = 0; k < n_configs; ++k) {
            struct config *c = &configs[k];
            const uint64_t cost = (first ? c->lat : 0) + c->word * (uint64_t)words;
            if (store && c->buffered)
                wbuf_push(c, fn, words, !first && pushed_in_insn);
            else
                bus_wait(c, fn, c_frame, cost);
        }
        pushed_in_insn = store;
        return;
    }
    int dirty;
    const int hit = cache_access(&dcache, vaddr >> line_shift, !store, store, &dirty);
    if (store) {
        if (!hit)
            for (int k = 0; k < n_configs; ++k)
                wbuf_push(&configs[k], fn, words, !first && pushed_in_insn);
        pushed_in_insn = !hit;
        return;
    }
    pushed_in_insn = 0;
    if (!hit)
        for (int k = 0; k < n_configs; ++k) {
            bus_wait(&configs[k], fn, c_dmiss, configs[k].fill);
            if (dirty)
                wbuf_push(&configs[k], fn, 8, 0);
        }
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    static int rebased;
    if (!rebased) {
        /* The program is loaded only after install: take its load bias at the first translation. */
        bias = qemu_plugin_start_code() - link_start;
        from_addr += bias;
        for (int i = 0; i < to_count; ++i)
            to_addr[i] += bias;
        frame_lo += bias;
        rebased = 1;
    }
    const size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        struct insn_info *in = calloc(1, sizeof *in);
        const size_t size = qemu_plugin_insn_size(insn);
        in->vaddr = qemu_plugin_insn_vaddr(insn);
        in->fallthrough = in->vaddr + size;
        if (size == 4) {
            uint32_t w;
            memcpy(&w, qemu_plugin_insn_data(insn), 4);
            decode_arm(w, in);
        } else { /* Thumb: see the assumptions */
            in->base = tick;
            in->pc_extra = 2 * tick;
        }
        const char *sym = qemu_plugin_insn_symbol(insn);
        const uint64_t end = qemu_plugin_end_code();
        const int in_program = in->vaddr >= qemu_plugin_start_code() && in->vaddr < end;
        in->fn = sym && in_program ? fn_id(sym) : in_program ? fn_id("(program,no-symbol)") : -1;
        if (window_wanted) {
            in->is_from = in->vaddr == from_addr;
            for (int j = 0; j < to_count; ++j)
                in->is_to |= in->vaddr == to_addr[j];
        }
        qemu_plugin_register_vcpu_insn_exec_cb(insn, on_insn, QEMU_PLUGIN_CB_NO_REGS, in);
        qemu_plugin_register_vcpu_mem_cb(insn, on_mem, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, in);
    }
}

static double cycles(uint64_t ticks) { return (double)ticks / tick; }

static void at_exit(qemu_plugin_id_t id, void *data)
{
    (void)id;
    (void)data;
    FILE *f = out_path ? fopen(out_path, "w") : NULL;
    if (out_path && !f) {
        fprintf(stderr, "cycle_model: cannot write %s\n", out_path);
        return;
    }
    char line[512];
#define EMIT(...)                                   \
    do {                                            \
        snprintf(line, sizeof line, __VA_ARGS__);   \
        if (f)                                      \
            fputs(line, f);                         \
        else                                        \
            qemu_plugin_outs(line);                 \
    } while (0)
    if (window_wanted && !closed) {
        EMIT("window: -1\n");
    } else {
        if (!window_wanted) { /* the whole run is the window */
            window_open_core = core_clock;
            window_insns = executed;
            for (int k = 0; k < n_configs; ++k)
                configs[k].window_stall = configs[k].stall;
        }
        EMIT("insns %" PRIu64 "\n", window_insns);
        for (int k = 0; k < n_configs; ++k) {
            const struct config *c = &configs[k];
            uint64_t total[n_causes] = {0};
            for (int i = 0; i < n_fns; ++i) {
                for (int j = 0; j < n_core_causes; ++j)
                    total[j] += fn_core[i][j];
                for (int j = n_core_causes; j < n_causes; ++j)
                    total[j] += c->fn_stall[i][j];
            }
            EMIT("config %d fill %.2f frame %s cycles %.1f", k, cycles(c->fill), c->buffered ? "buffered" : "unbuffered",
                 cycles(window_open_core + c->window_stall));
            for (int j = 0; j < n_causes; ++j)
                EMIT(" %s %.1f", cause_names[j], cycles(total[j]));
            EMIT("\n");
        }
        for (int k = 0; k < n_configs; ++k)
            for (int i = 0; i < n_fns; ++i) {
                uint64_t sum = 0;
                for (int j = 0; j < n_core_causes; ++j)
                    sum += fn_core[i][j];
                for (int j = n_core_causes; j < n_causes; ++j)
                    sum += configs[k].fn_stall[i][j];
                if (sum == 0)
                    continue;
                EMIT("fn %d %s", k, fn_names[i]);
                for (int j = 0; j < n_causes; ++j)
                    EMIT(" %.1f", cycles(j < n_core_causes ? fn_core[i][j] : configs[k].fn_stall[i][j]));
                EMIT("\n");
            }
    }
#undef EMIT
    if (f)
        fclose(f);
    FILE *pf = pcs_path ? fopen(pcs_path, "w") : NULL;
    if (pf) {
        for (uint64_t h = 0; h < pcs_slots; ++h)
            if (pcs_addr[h])
                fprintf(pf, "%" PRIx64 " %.1f %" PRIu64 "\n", pcs_addr[h], cycles(pcs_ticks[h]), pcs_count[h]);
        fclose(pf);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    uint64_t value = 0, fills[max_configs / 2];
    int n_fills = 0, have_from = 0;
    for (int i = 0; i < argc; ++i) {
        int r;
        if (strncmp(argv[i], "out=", 4) == 0) {
            out_path = argv[i] + 4;
            continue;
        }
        if (strncmp(argv[i], "pcs=", 4) == 0) {
            pcs_path = argv[i] + 4;
            pcs_addr = calloc(pcs_slots, sizeof *pcs_addr);
            pcs_ticks = calloc(pcs_slots, sizeof *pcs_ticks);
            pcs_count = calloc(pcs_slots, sizeof *pcs_count);
            if (!pcs_addr || !pcs_ticks || !pcs_count)
                return -1;
            continue;
        }
        if ((r = parse_key_number(argv[i], "from", &value)) != 0) {
            from_addr = value, have_from = 1;
        } else if ((r = parse_key_number(argv[i], "to", &value)) != 0) {
            if (to_count == max_to) {
                fprintf(stderr, "cycle_model: at most %d 'to' addresses\n", max_to);
                return -1;
            }
            to_addr[to_count++] = value;
        } else if ((r = parse_key_number(argv[i], "link_start", &value)) != 0) {
            link_start = value;
        } else if ((r = parse_key_number(argv[i], "frame", &value)) != 0) {
            frame_lo = value, have_frame = 1;
        } else if ((r = parse_key_number(argv[i], "frame_size", &value)) != 0) {
            frame_size = value;
        } else if ((r = parse_key_number(argv[i], "fill", &value)) != 0) {
            if (n_fills == max_configs / 2 || value == 0) {
                fprintf(stderr, "cycle_model: at most %d fills, each above 0\n", max_configs / 2);
                return -1;
            }
            fills[n_fills++] = value;
        } else {
            fprintf(stderr, "cycle_model: unknown argument '%s'\n", argv[i]);
            return -1;
        }
        if (r < 0) {
            fprintf(stderr, "cycle_model: bad number in '%s'\n", argv[i]);
            return -1;
        }
    }
    if (have_from != (to_count > 0)) {
        fprintf(stderr, "cycle_model: a window needs both 'from' and 'to'\n");
        return -1;
    }
    if (n_fills == 0) {
        fills[0] = 12, fills[1] = 24, fills[2] = 40;
        n_fills = 3;
    }
    for (int i = 0; i < n_fills; ++i)
        for (int b = 1; b >= 0; --b) {
            struct config *c = &configs[n_configs++];
            c->fill = fills[i] * tick;
            c->lat = fills[i] * tick / 4;
            c->word = fills[i] * tick * 3 / 32;
            c->buffered = b;
        }
    window_wanted = have_from;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
