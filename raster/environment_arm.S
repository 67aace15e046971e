@ The environment coordinates for the console's ARM920T: the twins of env_coords_reference and
@ rotate_with_env_reference in environment.cpp (contracts in raster/twins.h). Plain ARMv4T in ARM state, AAPCS:
@ r4-r11 saved, return by bx.
@
@ void pocket3d_env_coords(const Vec3* normals, EnvCoord* out, uint32_t pairs)
@   Two vertices a pass: each coordinate is one ADDS with the shift folded in, a conditional RSB for the
@   magnitude and an AND, and both pairs go out in one STM. pairs >= 1.
@
@ void pocket3d_rotate_with_env(const Vec3* in, Vec3* out, EnvCoord* env, uint32_t count, const RotationMatrix* r)
@   The vertex normals' rotation and their coordinates in one pass: each normal's x and y go to env while still
@   in registers, instead of being stored and read back from memory the cache no longer holds. r0 in, r1 out,
@   r2 env, r5-r7 the normal, r3-r4 the results (z in r5), r8-r12 and lr rows 0 and 1 of the matrix; [sp] the
@   end of in, [sp + 4..12] row 2. count >= 1.

        .text
        .align  2
        .global pocket3d_env_coords
        .hidden pocket3d_env_coords
        .type   pocket3d_env_coords, %function
        .arm
pocket3d_env_coords:
        stmfd   sp!, {r4-r8}
        mov     r12, #127
1:      ldmia   r0!, {r3-r8}            @ x y z of two normals
        adds    r3, r12, r3, asr #9
        rsbmi   r3, r3, #0
        and     r3, r3, #255
        adds    r4, r12, r4, asr #9
        rsbmi   r4, r4, #0
        and     r4, r4, #255
        adds    r6, r12, r6, asr #9
        rsbmi   r6, r6, #0
        and     r6, r6, #255
        adds    r7, r12, r7, asr #9
        rsbmi   r7, r7, #0
        and     r7, r7, #255
        stmia   r1!, {r3, r4, r6, r7}
        subs    r2, r2, #1
        bne     1b
        ldmfd   sp!, {r4-r8}
        bx      lr
        .size   pocket3d_env_coords, .-pocket3d_env_coords

        .align  2
        .global pocket3d_rotate_with_env
        .hidden pocket3d_rotate_with_env
        .type   pocket3d_rotate_with_env, %function
        .arm
pocket3d_rotate_with_env:
        stmfd   sp!, {r4-r11, lr}
        ldr     r4, [sp, #36]           @ the matrix, the fifth argument
        add     r5, r4, #24
        ldmia   r5, {r5-r7}
        add     r3, r3, r3, lsl #1
        add     r3, r0, r3, lsl #2      @ the end of in
        stmfd   sp!, {r3, r5-r7}
        ldmia   r4, {r8-r12, lr}
1:      ldmia   r0!, {r5-r7}            @ x y z
        mul     r3, r8, r5
        mla     r3, r9, r6, r3
        mla     r3, r10, r7, r3
        mul     r4, r11, r5
        mla     r4, r12, r6, r4
        mla     r4, lr, r7, r4
        stmia   r1!, {r3, r4}
        mov     r3, r3, asr #9          @ u = |(x >> 9) + 127| & 255
        adds    r3, r3, #127
        rsbmi   r3, r3, #0
        and     r3, r3, #255
        mov     r4, r4, asr #9          @ v likewise from y
        adds    r4, r4, #127
        rsbmi   r4, r4, #0
        and     r4, r4, #255
        stmia   r2!, {r3, r4}
        ldr     r4, [sp, #4]            @ z from row 2, each entry loaded two instructions before its use
        ldr     r3, [sp, #8]
        mul     r5, r4, r5
        ldr     r4, [sp, #12]
        mla     r5, r3, r6, r5
        ldr     r3, [sp]
        mla     r5, r4, r7, r5
        str     r5, [r1], #4
        cmp     r0, r3
        bne     1b
        add     sp, sp, #16
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
        .size   pocket3d_rotate_with_env, .-pocket3d_rotate_with_env

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
