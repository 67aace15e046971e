@ transform_model's pass over the vertices for the console's ARM920T (the twin of transform_run_reference in
@ transform.cpp; contract in geometry/twins.h). Plain ARMv4T in ARM state, AAPCS: r4-r11 saved, return by bx.
@
@ void pocket3d_transform_run(TransformRun* run)
@   Per vertex: the view vertex from the matrix rows and the translation, stored; then, for z > 0, both
@   screen coordinates from one reciprocal of z, corrected once; a vertex the reciprocal does not settle is
@   handed back with the run's pointers at it. GCC cannot keep the matrix, the translation and the three
@   pointers in registers around two divisions, so it reloads and spills on every vertex.
@
@ r0 in, r1 view, r2 screen (+8), r3 count, lr the run; per vertex r4-r6 the model vertex, r7-r9 a matrix
@ row, r10-r12 the view vertex, then r9 and r10 the screen point. The small factor of each product is in Rs,
@ where the ARM9's multiplier stops early (the meshes' coordinates fit 8 bits).

        .text
        .align  2
        .global pocket3d_transform_run
        .hidden pocket3d_transform_run
        .type   pocket3d_transform_run, %function
        .arm
pocket3d_transform_run:
        stmfd   sp!, {r4-r11, lr}
        mov     lr, r0
        add     r0, lr, #56
        ldmia   r0, {r0-r3}
        sub     r2, r2, #4              @ r2 runs 8 bytes into the screen point being written
        cmp     r3, #0
        beq     9f
1:      ldmia   r0, {r4-r6}             @ x y z
        ldmia   lr!, {r7-r10}           @ row 0, tx
        add     r2, r2, #12             @ (in the slot where r10 is not ready yet)
        mla     r10, r7, r4, r10
        mla     r10, r8, r5, r10
        mla     r10, r9, r6, r10        @ view x
        ldmia   lr!, {r7-r9, r11}       @ row 1, ty
        add     r0, r0, #16             @ past the tag
        mla     r11, r7, r4, r11
        mla     r11, r8, r5, r11
        mla     r11, r9, r6, r11        @ view y
        ldmia   lr, {r7-r9, r12}        @ row 2, tz
        sub     lr, lr, #32
        mla     r12, r7, r4, r12
        mla     r12, r8, r5, r12
        mla     r12, r9, r6, r12        @ view z
        stmia   r1!, {r10-r12}
        cmp     r12, #0
        ble     5f                      @ behind the viewer: the screen point stays
        ldr     r5, [lr, #52]           @ s
        ldr     r4, [lr, #48]           @ the table
        mov     r6, r12, lsr r5
        sub     r6, r6, #1024
        cmp     r6, #1024
        bhs     6f                      @ z >> s outside 1024..2047
2:      ldr     r6, [r4, r6, lsl #2]
        movs    r7, r10, lsl #8         @ N: the sign of x << 8, kept until the quotient is signed
        rsbmi   r7, r7, #0
        mov     r6, r6, lsr r5          @ the reciprocal
        umull   r8, r9, r7, r6
        mul     r8, r12, r9
        sub     r7, r7, r8              @ remainder of the estimate
        rsbmi   r9, r9, #160
        addpl   r9, r9, #160
        cmp     r7, r12
        bhs     7f
3:      movs    r7, r11, lsl #8
        rsbmi   r7, r7, #0
        umull   r8, r10, r7, r6
        mul     r8, r12, r10
        sub     r7, r7, r8
        rsbmi   r10, r10, #120
        addpl   r10, r10, #120
        cmp     r7, r12
        bhs     8f
4:      stmdb   r2, {r9, r10}           @ one write-buffer entry
5:      subs    r3, r3, #1
        bne     1b
9:      add     r2, r2, #4
        add     lr, lr, #56
        stmia   lr, {r0-r3}
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
6:      cmp     r6, #0                  @ a new octave: step s, or give up below z = 1024
        blt     10f
        add     r5, r5, #1
        b       11f
10:     subs    r5, r5, #1
        bmi     12f
11:     mov     r6, r12, lsr r5
        sub     r6, r6, #1024
        cmp     r6, #1024
        bhs     6b
        str     r5, [lr, #52]
        b       2b
7:      sub     r7, r7, r12             @ the estimate was one short
        cmp     r7, r12
        bhs     12f
        tst     r10, #0x800000
        subne   r9, r9, #1
        addeq   r9, r9, #1
        b       3b
8:      sub     r7, r7, r12
        cmp     r7, r12
        bhs     12f
        tst     r11, #0x800000
        subne   r10, r10, #1
        addeq   r10, r10, #1
        b       4b
12:     sub     r0, r0, #16             @ hand this vertex back
        sub     r1, r1, #12
        sub     r2, r2, #12
        b       9b
        .size   pocket3d_transform_run, .-pocket3d_transform_run

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
