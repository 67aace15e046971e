@ The wireframe's edges for the console's ARM920T: the twin of draw_edges_reference in lines.cpp (contract in
@ raster/twins.h). Plain ARMv4T in ARM state, AAPCS: r4-r11 saved, return by bx.
@
@ void pocket3d_draw_edges(EdgeRun* run)
@   The edges from run->edge - 1 down, count of them, each by draw_near_line's 32-bit stepper; an edge that
@   starts beyond 2^18 pixels or is longer than the table reaches is handed back (run->edge one past it,
@   run->count still counting it). Per pixel five instructions, two pixels a turn (an odd count enters at the
@   second); a pixel outside the frame's 153,600 bytes is skipped by the condition on its store.
@
@ r4 the edge pointer (one past), r8 the edges left, r5 the points, r10 the frame, r9 the reciprocals indexed
@ by the difference, r7 the 16-bit index mask, r6 the colour; per line r0 x, r1 y, r12 dx, lr dy, r11 and r2
@ their magnitudes; in the walk r1 the byte offset, r0 the fraction's step, r2 the fraction, r3 the advance,
@ lr the advance on a carry, r11 the pixels left.

        .equ    FRAME_BYTES, 153600

        .text
        .arm
        .align  2
        .global pocket3d_draw_edges
        .hidden pocket3d_draw_edges
        .type   pocket3d_draw_edges, %function
pocket3d_draw_edges:
        stmfd   sp!, {r0, r4-r11, lr}   @ the run at [sp]; ten words keep the alignment
        ldmia   r0, {r4, r8}
        ldr     r5, [r0, #8]
        ldr     r10, [r0, #12]
        ldr     r9, [r0, #16]
        mov     r7, #0xFF
        orr     r7, r7, #0xFF00
        cmp     r8, #0
        beq     .Lreturn
.Ledge:
        ldr     r3, [r4, #-12]          @ vertex_a
        ldr     r2, [r4, #-8]           @ vertex_b
        and     r3, r3, r7
        add     r3, r3, r3, lsl #1      @ 12-byte points
        and     r2, r2, r7
        add     r11, r5, r3, lsl #2     @ a
        add     r2, r2, r2, lsl #1
        ldr     r0, [r11]
        add     r12, r5, r2, lsl #2     @ b
        ldr     r1, [r11, #4]
        add     r11, r0, #0x40000       @ a.x within 2^18 of the origin
        ldr     r2, [r12]
        cmp     r11, #0x80000
        ldr     r3, [r12, #4]
        bhi     .Lreturn
        add     r11, r1, #0x40000       @ a.y likewise
        cmp     r11, #0x80000
        bhi     .Lreturn
        ldrh    r6, [r4, #-4]           @ the colour
        subs    r12, r2, r0             @ dx
        rsbmi   r11, r12, #0
        movpl   r11, r12                @ |dx|
        subs    lr, r3, r1              @ dy
        rsbmi   r2, lr, #0
        movpl   r2, lr                  @ |dy|
        cmp     r2, r11
        bhs     .Ly_major

        @ x-major: one column a pixel, the accumulator holds y
        cmp     r11, #2048
        bhs     .Lreturn
        cmp     r12, #0
        addlt   r0, r0, r12             @ the line starts at b
        addlt   r1, r1, lr
        ldr     r3, [r9, r12, lsl #2]   @ 65536 / dx
        mul     r2, r3, lr              @ r * dy (dy, the small factor, in Rs)
        mov     r2, r2, lsl #12         @ r * (dy * 4096)
        mov     r3, r2, asr #28         @ step >> 12: whole rows a column
        add     r1, r1, r3
        add     r1, r1, r1, lsl #2
        add     r1, r0, r1, lsl #6      @ x + 320 y
        mov     r1, r1, lsl #1          @ the first pixel's byte offset
        mov     r0, r2, asr #16         @ step
        mov     r0, r0, lsl #20         @ its 12 fraction bits at the top
        add     r3, r3, r3, lsl #2
        mov     r3, r3, lsl #7
        add     r3, r3, #2              @ 2 + 640 (step >> 12)
        mov     lr, #640
        b       .Lwalk

        @ y-major: one row a pixel, the accumulator holds x
.Ly_major:
        cmp     r2, #2048
        bhs     .Lreturn
        cmp     r2, #0
        beq     .Lnext                  @ both ends on one pixel
        cmp     lr, #0
        addlt   r0, r0, r12
        addlt   r1, r1, lr
        ldr     r3, [r9, lr, lsl #2]    @ 65536 / dy
        mov     r11, r2
        mul     r2, r3, r12             @ r * dx
        mov     r2, r2, lsl #12
        mov     r3, r2, asr #28         @ step >> 12: whole columns a row
        add     r0, r0, r3
        add     r1, r1, r1, lsl #2
        add     r1, r0, r1, lsl #6
        mov     r1, r1, lsl #1
        mov     r0, r2, asr #16
        mov     r0, r0, lsl #20
        mov     r3, r3, lsl #1
        add     r3, r3, #640            @ 640 + 2 (step >> 12)
        mov     lr, #2

.Lwalk:
        mov     r2, r0                  @ the fraction starts at the step's
        tst     r11, #1
        bne     2f
1:      cmp     r1, #FRAME_BYTES
        strcch  r6, [r10, r1]
        adds    r2, r2, r0
        addcs   r1, r1, lr
        add     r1, r1, r3
2:      cmp     r1, #FRAME_BYTES
        strcch  r6, [r10, r1]
        adds    r2, r2, r0
        addcs   r1, r1, lr
        add     r1, r1, r3
        subs    r11, r11, #2
        bgt     1b
.Lnext:
        sub     r4, r4, #12
        subs    r8, r8, #1
        bne     .Ledge

@ Done (count 0), or handing back the edge below r4.
.Lreturn:
        ldr     r0, [sp]
        stmia   r0, {r4, r8}
        ldmfd   sp!, {r0, r4-r11, lr}
        bx      lr
        .size   pocket3d_draw_edges, .-pocket3d_draw_edges

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
