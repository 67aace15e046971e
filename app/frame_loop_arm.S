@ The frame's clear and copy for the console's ARM920T: the twins of clear_blocks_reference and
@ copy_blocks_reference in frame_loop.cpp (contracts in app/twins.h). Plain ARMv4T in ARM state, AAPCS:
@ r4-r11 saved, return by bx. The copies move eight-register blocks: one write-buffer entry, one burst on the
@ bus, per 32 bytes; the clear stores 12 registers at a time where it can (the frame is 3,200 such blocks).
@
@ void pocket3d_clear_blocks(uint32_t* p, uint32_t* end)
@ void pocket3d_copy_blocks(uint32_t* to, const uint32_t* from, const uint32_t* end)
@ void pocket3d_copy_clear_blocks(uint32_t* to, uint32_t* from, const uint32_t* end)
@   The copy, each block of from then cleared: its line is in the data cache once loaded, so the clear is a
@   cache hit, and its write to memory waits for the line's eviction, when the bus may be idle.

        .text
        .arm
        .align  2
        .global pocket3d_clear_blocks
        .hidden pocket3d_clear_blocks
        .type   pocket3d_clear_blocks, %function
pocket3d_clear_blocks:
        stmfd   sp!, {r4-r11, lr}
        mov     r2, #0
        mov     r3, #0
        mov     r4, #0
        mov     r5, #0
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        mov     r9, #0
        mov     r10, #0
        mov     r11, #0
        mov     r12, #0
        mov     lr, #0
        sub     r1, r1, r0              @ bytes left: a positive multiple of 32
        subs    r1, r1, #96
        blo     2f
1:      stmia   r0!, {r2-r12, lr}       @ 96 bytes a turn in two 12-word STMs: the unbuffered screen's
        stmia   r0!, {r2-r12, lr}       @ latency is paid once per STM, and one taken branch per 96 bytes
        subs    r1, r1, #96
        bhs     1b
2:      adds    r1, r1, #96             @ 0, 32 or 64 bytes left
        beq     3f
        stmia   r0!, {r2-r9}
        subs    r1, r1, #32
        stmneia r0!, {r2-r9}
3:      ldmfd   sp!, {r4-r11, lr}
        bx      lr
        .size   pocket3d_clear_blocks, .-pocket3d_clear_blocks

        .align  2
        .global pocket3d_copy_blocks
        .hidden pocket3d_copy_blocks
        .type   pocket3d_copy_blocks, %function
pocket3d_copy_blocks:
        stmfd   sp!, {r4-r10}
1:      ldmia   r1!, {r3-r10}
        stmia   r0!, {r3-r10}
        cmp     r1, r2
        bne     1b
        ldmfd   sp!, {r4-r10}
        bx      lr
        .size   pocket3d_copy_blocks, .-pocket3d_copy_blocks

        .align  2
        .global pocket3d_copy_clear_blocks
        .hidden pocket3d_copy_clear_blocks
        .type   pocket3d_copy_clear_blocks, %function
pocket3d_copy_clear_blocks:
        stmfd   sp!, {r4-r11, lr}
        mov     r11, #0
        mov     r12, #0
        mov     lr, #0
1:      ldmia   r1, {r3-r10}
        stmia   r0!, {r3-r10}
        stmia   r1!, {r11, r12, lr}     @ eight zero words from three registers
        stmia   r1!, {r11, r12, lr}
        stmia   r1!, {r11, r12}
        cmp     r1, r2
        bne     1b
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
        .size   pocket3d_copy_clear_blocks, .-pocket3d_copy_clear_blocks

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
