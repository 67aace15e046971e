@ The normals' rotation and the shades for the console's ARM920T: the twins of rotate_normals_reference,
@ shades_reference and packed_shades_reference in shading.cpp (contracts in geometry/twins.h). Plain ARMv4T in
@ ARM state, AAPCS: r4-r11 saved, return by bx.
@
@ void pocket3d_rotate_normals(const Vec3* in, Vec3* out, uint32_t count, const RotationMatrix* r)
@   Nine multiplies a normal and nothing spilled: rows 0 and 1 of the matrix stay in registers, row 2 is read
@   from the stack, so there is room for the normal and both pointers. r0 in, r1 out, r2 the end of in, r8-r12
@   and lr rows 0 and 1, [sp] row 2; r5-r7 the normal, r3-r5 the result. count may be 0.
@
@ void pocket3d_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs, uint32_t stride)
@   Two values a pass: the z of each normal (12 bytes apart) shifted, clamped by conditional moves and stored
@   as a halfword `stride` bytes after the last. pairs >= 1.
@
@ void pocket3d_packed_shades(const int32_t* first_z, uint16_t* out, uint32_t pairs)
@   The same for a word-aligned run of face shades: each pair packed into one word store (little-endian: the
@   first shade at the lower address), so the write buffer takes one entry for two shades. pairs >= 1.

        .text
        .align  2
        .global pocket3d_rotate_normals
        .hidden pocket3d_rotate_normals
        .type   pocket3d_rotate_normals, %function
        .arm
pocket3d_rotate_normals:
        stmfd   sp!, {r4-r11, lr}
        add     r4, r3, #24
        ldmia   r4, {r4-r6}
        stmfd   sp!, {r4-r6}
        ldmia   r3, {r8-r12, lr}
        tst     r2, #1
        add     r2, r2, r2, lsl #1
        add     r2, r0, r2, lsl #2
        bne     2f                      @ an odd count starts with the second copy
        cmp     r0, r2
        beq     3f
1:                                      @ two normals a pass
        ldmia   r0!, {r5-r7}
        mul     r3, r8, r5
        mla     r3, r9, r6, r3
        mla     r3, r10, r7, r3
        mul     r4, r11, r5
        str     r3, [r1], #4
        ldr     r3, [sp]
        mla     r4, r12, r6, r4
        mul     r5, r3, r5
        ldr     r3, [sp, #4]
        mla     r4, lr, r7, r4
        mla     r5, r3, r6, r5
        ldr     r3, [sp, #8]
        mla     r5, r3, r7, r5
        stmia   r1!, {r4, r5}
2:
        ldmia   r0!, {r5-r7}
        mul     r3, r8, r5
        mla     r3, r9, r6, r3
        mla     r3, r10, r7, r3
        mul     r4, r11, r5
        str     r3, [r1], #4
        ldr     r3, [sp]
        mla     r4, r12, r6, r4
        mul     r5, r3, r5
        ldr     r3, [sp, #4]
        mla     r4, lr, r7, r4
        mla     r5, r3, r6, r5
        ldr     r3, [sp, #8]
        cmp     r0, r2
        mla     r5, r3, r7, r5
        stmia   r1!, {r4, r5}
        bne     1b
3:      add     sp, sp, #12
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
        .size   pocket3d_rotate_normals, .-pocket3d_rotate_normals

        .align  2
        .global pocket3d_shades
        .hidden pocket3d_shades
        .type   pocket3d_shades, %function
        .arm
pocket3d_shades:
        str     r4, [sp, #-4]!
1:      ldr     r12, [r0], #12
        ldr     r4, [r0], #12
        movs    r12, r12, asr #8
        movmi   r12, #0
        cmp     r12, #255
        movgt   r12, #255
        movs    r4, r4, asr #8
        movmi   r4, #0
        cmp     r4, #255
        movgt   r4, #255
        strh    r12, [r1], r3
        strh    r4, [r1], r3
        subs    r2, r2, #1
        bne     1b
        ldr     r4, [sp], #4
        bx      lr
        .size   pocket3d_shades, .-pocket3d_shades

        .align  2
        .global pocket3d_packed_shades
        .hidden pocket3d_packed_shades
        .type   pocket3d_packed_shades, %function
        .arm
pocket3d_packed_shades:
1:      ldr     r12, [r0], #12
        ldr     r3, [r0], #12
        movs    r12, r12, asr #8
        movmi   r12, #0
        cmp     r12, #255
        movgt   r12, #255
        movs    r3, r3, asr #8
        movmi   r3, #0
        cmp     r3, #255
        movgt   r3, #255
        orr     r12, r12, r3, lsl #16   @ little-endian: the first shade at the lower address
        str     r12, [r1], #4
        subs    r2, r2, #1
        bne     1b
        bx      lr
        .size   pocket3d_packed_shades, .-pocket3d_packed_shades

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
