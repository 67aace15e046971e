@ The row loops of the painter's flat, Gouraud and 64x64 environment writers for the ARM920T: plain ARMv4T
@ (ARM state, no v5 instructions), callable under APCS and AAPCS alike. Each routine takes a RowWalk
@ (raster/rows_arm.h) and does exactly what walk_half's loop does with emit_row and the writer: per row, the
@ span between the two edges' whole x, clipped to 0..319, with its steps from the reciprocal of its width,
@ then both edges advanced by their steps. All sums and products wrap in 32 bits, as in the C++.
@
@ Rules the pixel loops rely on, for a span of n <= 320 pixels whose k-th pixel (k = 1..n) gets
@ q_k = q_0 + k * step:
@   - a step is a 32-bit product shifted right by 16, so |step| <= 2^15 and n steps move q by less than 2^24;
@   - hence if q_1 and q_n (as wrapped) both lie in 0..2^16-1, every q_k does, without wrapping: the true
@     sequence is monotonic, and a true q_n off by a multiple of 2^32 from the wrapped one could not be
@     within 2^24 of q_1. Then no clamp can change a value and the loops without clamps give the same pixels.
@   - u and v then fit 16 bits each, and c_k = v_k * 2^16 + u_k advances by step_v * 2^16 + step_u modulo
@     2^32 (the low half never leaves 0..2^16-1), so one register and one addition carry both.

        .arch armv4t
        .text
        .arm

        .equ ROW, 48
        .equ END, 52
        .equ RECIP, 56
        .equ TABLE, 60
        .equ COLOUR, 64
        .equ ROW_BYTES, 640
        .equ WIDTH, 320

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_env64(RowWalk* walk)
@ values: long x, u, v, short x, u, v, then the six steps. Texel (clamp(v >> 10), clamp(u >> 10)) of 64x64.
        .global pocket3d_rows_env64
        .type   pocket3d_rows_env64, %function
        .align  2
pocket3d_rows_env64:
        stmfd   sp!, {r3-r11, lr}       @ ten words: the stack stays 8-byte aligned
        mov     r12, r0
.Le_row:
        ldmia   r12, {r0-r11}           @ l.x l.u l.v s.x s.u s.v, steps
        add     r6, r0, r6
        add     r7, r1, r7
        add     r8, r2, r8
        add     r9, r3, r9
        add     r10, r4, r10
        add     r11, r5, r11
        stmia   r12, {r6-r11}           @ the next row's edges
        mov     r6, r0, asr #8          @ xa
        mov     r7, r3, asr #8          @ xb
        subs    r8, r7, r6              @ xb - xa (both within 2^23: no overflow)
        beq     .Le_next
        sub     r9, r4, r1              @ s.u - l.u
        sub     r10, r5, r2             @ s.v - l.v
        rsblt   r8, r8, #0              @ short edge on the left: d = xa - xb,
        movlt   r6, r7                  @ xl = xb,
        rsblt   r9, r9, #0              @ right minus left,
        rsblt   r10, r10, #0
        movlt   r1, r4                  @ and the left values are the short edge's
        movlt   r2, r5
        add     r7, r6, r8              @ xr
        cmp     r7, #WIDTH
        movgt   r7, #WIDTH              @ x_right = min(xr, 320)
        bic     r11, r6, r6, asr #31    @ x_left = max(xl, 0)
        subs    lr, r7, r11             @ n
        ble     .Le_next
        cmp     r8, #2048
        bge     .Le_wide
        ldr     r0, [r12, #RECIP]
        ldr     r0, [r0, r8, lsl #2]    @ r = 65536 / d
.Le_have_r:
        mul     r3, r9, r0
        mul     r4, r10, r0
        ldr     r5, [r12, #ROW]
        subs    r6, r11, r6             @ pixels clipped off the left
        mov     r3, r3, asr #16         @ step u
        mov     r4, r4, asr #16         @ step v
        mlane   r1, r3, r6, r1          @ u_0
        mlane   r2, r4, r6, r2          @ v_0
        add     r5, r5, r11, lsl #1     @ the span's first pixel
        mla     r7, r3, lr, r1          @ u_n
        mla     r8, r4, lr, r2          @ v_n
        add     r1, r1, r3              @ u_1
        add     r2, r2, r4              @ v_1
        orr     r7, r7, r8
        orr     r7, r7, r1
        orr     r7, r7, r2
        ldr     r0, [r12, #TABLE]
        movs    r7, r7, lsr #16
        bne     .Le_clamped
        add     r1, r1, r2, lsl #16     @ c = v:u
        add     r3, r3, r4, lsl #16     @ its step
        mov     r6, #0x1F80             @ row * 128 = (c >> 19) & 0x1F80
        mov     r7, #0x7E               @ column * 2 = (c >> 9) & 0x7E
        tst     lr, #1
        beq     .Le_pair
        and     r8, r6, r1, lsr #19
        and     r9, r7, r1, lsr #9
        add     r8, r8, r9
        ldrh    r8, [r0, r8]
        add     r1, r1, r3
        subs    lr, lr, #1
        strh    r8, [r5], #2
        beq     .Le_next
.Le_pair:
        and     r8, r6, r1, lsr #19
        and     r9, r7, r1, lsr #9
        add     r1, r1, r3
        and     r10, r6, r1, lsr #19
        and     r11, r7, r1, lsr #9
        add     r8, r8, r9
        add     r10, r10, r11
        ldrh    r8, [r0, r8]
        ldrh    r10, [r0, r10]
        add     r1, r1, r3
        subs    lr, lr, #2
        strh    r8, [r5], #2
        strh    r10, [r5], #2
        bgt     .Le_pair
.Le_next:
        ldr     r0, [r12, #ROW]
        ldr     r1, [r12, #END]
        add     r0, r0, #ROW_BYTES
        str     r0, [r12, #ROW]
        cmp     r0, r1
        bne     .Le_row
        ldmfd   sp!, {r3-r11, lr}
        bx      lr

@ Some value leaves 0..2^16-1: every texel coordinate clamped to 0..63, as the C++ rule does.
.Le_clamped:
        movs    r8, r2, asr #10
        movmi   r8, #0
        cmp     r8, #63
        movgt   r8, #63
        movs    r9, r1, asr #10
        movmi   r9, #0
        cmp     r9, #63
        movgt   r9, #63
        add     r8, r9, r8, lsl #6
        mov     r8, r8, lsl #1
        ldrh    r8, [r0, r8]
        add     r1, r1, r3
        add     r2, r2, r4
        subs    lr, lr, #1
        strh    r8, [r5], #2
        bne     .Le_clamped
        b       .Le_next

@ Wider than the table: r1, r2, r12 and lr are the callee's to change (four words keep the alignment).
.Le_wide:
        stmfd   sp!, {r1, r2, r12, lr}
        mov     r0, r8
        bl      pocket3d_wide_recip
        ldmfd   sp!, {r1, r2, r12, lr}
        b       .Le_have_r
        .size   pocket3d_rows_env64, . - pocket3d_rows_env64

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_gouraud(RowWalk* walk)
@ values: long x, shade, short x, shade, then the four steps. Ramp entry clamp(shade >> 8, 0, 255).
        .global pocket3d_rows_gouraud
        .type   pocket3d_rows_gouraud, %function
        .align  2
pocket3d_rows_gouraud:
        stmfd   sp!, {r3-r11, lr}
        mov     r12, r0
.Lg_row:
        ldmia   r12, {r0-r7}            @ l.x l.shade s.x s.shade, steps
        add     r4, r0, r4
        add     r5, r1, r5
        add     r6, r2, r6
        add     r7, r3, r7
        stmia   r12, {r4-r7}
        mov     r4, r0, asr #8          @ xa
        mov     r5, r2, asr #8          @ xb
        subs    r6, r5, r4
        beq     .Lg_next
        sub     r7, r3, r1              @ s.shade - l.shade
        rsblt   r6, r6, #0              @ short edge on the left: d, xl, right minus left, left shade
        movlt   r4, r5
        rsblt   r7, r7, #0
        movlt   r1, r3
        add     r5, r4, r6              @ xr
        cmp     r5, #WIDTH
        movgt   r5, #WIDTH
        bic     r8, r4, r4, asr #31     @ x_left
        subs    lr, r5, r8              @ n
        ble     .Lg_next
        cmp     r6, #2048
        bge     .Lg_wide
        ldr     r0, [r12, #RECIP]
        ldr     r0, [r0, r6, lsl #2]
.Lg_have_r:
        mul     r3, r7, r0
        ldr     r5, [r12, #ROW]
        subs    r4, r8, r4              @ pixels clipped off the left
        mov     r3, r3, asr #16         @ step
        mlane   r1, r3, r4, r1          @ shade_0
        add     r5, r5, r8, lsl #1
        mla     r7, r3, lr, r1          @ shade_n
        add     r1, r1, r3              @ shade_1
        ldr     r0, [r12, #TABLE]
        orr     r7, r7, r1
        movs    r7, r7, lsr #16
        bne     .Lg_clamped
        mov     r6, #0x200
        sub     r6, r6, #2              @ entry * 2 = (shade >> 7) & 0x1FE
        tst     lr, #1
        beq     .Lg_pair
        and     r8, r6, r1, lsr #7
        add     r1, r1, r3
        ldrh    r8, [r0, r8]
        subs    lr, lr, #1
        strh    r8, [r5], #2
        beq     .Lg_next
.Lg_pair:
        and     r8, r6, r1, lsr #7
        add     r1, r1, r3
        and     r9, r6, r1, lsr #7
        add     r1, r1, r3
        ldrh    r8, [r0, r8]
        ldrh    r9, [r0, r9]
        subs    lr, lr, #2
        strh    r8, [r5], #2
        strh    r9, [r5], #2
        bgt     .Lg_pair
.Lg_next:
        ldr     r0, [r12, #ROW]
        ldr     r1, [r12, #END]
        add     r0, r0, #ROW_BYTES
        str     r0, [r12, #ROW]
        cmp     r0, r1
        bne     .Lg_row
        ldmfd   sp!, {r3-r11, lr}
        bx      lr

.Lg_clamped:
        movs    r8, r1, asr #8
        movmi   r8, #0
        cmp     r8, #255
        movgt   r8, #255
        mov     r8, r8, lsl #1
        ldrh    r8, [r0, r8]
        add     r1, r1, r3
        subs    lr, lr, #1
        strh    r8, [r5], #2
        bne     .Lg_clamped
        b       .Lg_next

.Lg_wide:
        stmfd   sp!, {r1, r2, r12, lr}
        mov     r0, r6
        bl      pocket3d_wide_recip
        ldmfd   sp!, {r1, r2, r12, lr}
        b       .Lg_have_r
        .size   pocket3d_rows_gouraud, . - pocket3d_rows_gouraud

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_flat(RowWalk* walk)
@ values: long x, short x, then the two steps. One colour; no reciprocal needed.
        .global pocket3d_rows_flat
        .type   pocket3d_rows_flat, %function
        .align  2
pocket3d_rows_flat:
        stmfd   sp!, {r4-r8}            @ no calls: the alignment does not matter here
        mov     r12, r0
        ldr     r4, [r12, #ROW]
        ldr     r5, [r12, #END]
        ldr     r6, [r12, #COLOUR]
        ldmia   r12, {r0-r3}            @ l.x s.x, steps
.Lf_row:
        mov     r7, r0, asr #8          @ xa
        mov     r8, r1, asr #8          @ xb
        add     r0, r0, r2
        add     r1, r1, r3
        subs    ip, r8, r7
        beq     .Lf_next
        movlt   ip, r7                  @ ip = max, r7 = min
        movlt   r7, r8
        movge   ip, r8
        cmp     ip, #WIDTH
        movgt   ip, #WIDTH              @ x_right
        bic     r7, r7, r7, asr #31     @ x_left
        subs    ip, ip, r7              @ n
        ble     .Lf_next
        add     r7, r4, r7, lsl #1      @ the span's first pixel
        tst     r7, #2                  @ a halfword first to reach a word boundary
        beq     .Lf_aligned
        strh    r6, [r7], #2
        subs    ip, ip, #1
        beq     .Lf_next
.Lf_aligned:
        subs    ip, ip, #2
        blt     .Lf_last
.Lf_words:
        str     r6, [r7], #4
        subs    ip, ip, #2
        bge     .Lf_words
.Lf_last:
        tst     ip, #1                  @ ip is -1 for one pixel left, -2 for none
        strneh  r6, [r7]
.Lf_next:
        add     r4, r4, #ROW_BYTES
        cmp     r4, r5
        bne     .Lf_row
        ldmfd   sp!, {r4-r8}
        bx      lr
        .size   pocket3d_rows_flat, . - pocket3d_rows_flat

#if defined(__linux__) && defined(__ELF__)
        .section .note.GNU-stack, "", %progbits   @ no executable stack wanted
#endif
