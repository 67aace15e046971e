/* Counts the guest instructions a qemu user-mode run executes and prints the total at exit.
 * Each translated block adds its instruction count to one counter, inline, when it runs: no callback per
 * instruction, so the run stays fast.
 *
 * Optionally it also measures a window: from the first execution of address `from` to the first later
 * execution of any `to` address (for example a function's entry and the return addresses of its calls).
 * Addresses are the program's link-time ones; `link_start` (the address its text segment is linked at, 0 for
 * a position-independent program) gives the load bias.
 *
 *   qemu-arm -plugin ./libinsn_count.so[,from=0x..,to=0x..[,to=0x..],link_start=0x..] -d plugin PROGRAM
 *
 * Without -d plugin qemu drops the output: "insns: N" and, with a window, "window: N" (-1 if never closed). */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

#include "plugin_args.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { max_to = 16 };

/* User mode runs one guest thread here; the inline add is not atomic across vCPUs. */
static uint64_t executed;
static uint64_t from_addr, to_addr[max_to];
static int to_count, window_wanted, rebase_pending;
static uint64_t link_start;
static int window_state; /* 0 not opened, 1 open, 2 closed */
static uint64_t opened_at, window;

/* Registered before the block's inline add, so the counter excludes the block it is called for: the window
 * holds the `from` block and everything up to, not including, the `to` block. */
static void on_from(unsigned int vcpu, void *data)
{
    (void)vcpu;
    (void)data;
    if (window_state == 0) {
        opened_at = executed;
        window_state = 1;
    }
}

static void on_to(unsigned int vcpu, void *data)
{
    (void)vcpu;
    (void)data;
    if (window_state == 1) {
        window = executed - opened_at;
        window_state = 2;
    }
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    if (rebase_pending) {
        /* The program is loaded only after install: take its load bias at the first translation. */
        const uint64_t bias = qemu_plugin_start_code() - link_start;
        from_addr += bias;
        for (int i = 0; i < to_count; ++i)
            to_addr[i] += bias;
        rebase_pending = 0;
    }
    if (window_wanted) {
        const uint64_t pc = qemu_plugin_tb_vaddr(tb);
        if (pc == from_addr)
            qemu_plugin_register_vcpu_tb_exec_cb(tb, on_from, QEMU_PLUGIN_CB_NO_REGS, NULL);
        for (int i = 0; i < to_count; ++i)
            if (pc == to_addr[i])
                qemu_plugin_register_vcpu_tb_exec_cb(tb, on_to, QEMU_PLUGIN_CB_NO_REGS, NULL);
    }
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
}

static void at_exit(qemu_plugin_id_t id, void *data)
{
    (void)id;
    (void)data;
    char line[96];
    snprintf(line, sizeof line, "insns: %" PRIu64 "\n", executed);
    qemu_plugin_outs(line);
    if (window_wanted) {
        if (window_state == 2)
            snprintf(line, sizeof line, "window: %" PRIu64 "\n", window);
        else
            snprintf(line, sizeof line, "window: -1\n");
        qemu_plugin_outs(line);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    uint64_t value = 0;
    int have_from = 0, have_start = 0;
    for (int i = 0; i < argc; ++i) {
        int r;
        if ((r = parse_key_number(argv[i], "from", &value)) != 0) {
            from_addr = value, have_from = 1;
        } else if ((r = parse_key_number(argv[i], "to", &value)) != 0) {
            if (to_count == max_to) {
                fprintf(stderr, "insn_count: at most %d 'to' addresses\n", max_to);
                return -1;
            }
            to_addr[to_count++] = value;
        } else if ((r = parse_key_number(argv[i], "link_start", &value)) != 0) {
            link_start = value, have_start = 1;
        } else {
            fprintf(stderr, "insn_count: unknown argument '%s'\n", argv[i]);
            return -1;
        }
        if (r < 0) {
            fprintf(stderr, "insn_count: bad address in '%s'\n", argv[i]);
            return -1;
        }
    }
    if (have_from != (to_count > 0)) {
        fprintf(stderr, "insn_count: a window needs both 'from' and 'to'\n");
        return -1;
    }
    window_wanted = have_from;
    rebase_pending = window_wanted && have_start;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
