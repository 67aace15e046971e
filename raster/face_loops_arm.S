@ The painter's face loops for the console's ARM920T, the twins of face_loops.cpp's C++ (contracts and the
@ references in raster/twins.h): the row loops of the flat, Gouraud and 64x64 environment writers
@ (pocket3d_rows_*, twins of rows_*_reference: the walk of triangle.h with the span writers), the whole-face
@ set-up of all three (pocket3d_face_*, twins of face_*_reference: rasterize_triangle from the corners'
@ indices), and the sorted face loops of all three (pocket3d_sorted_*, twins of sorted_*_reference: the
@ facing and guard tests, then the face), each for the default walk and, as *_exact, the watertight one.
@ The car's depth-tested flat and Gouraud rows come last, for the default walk (pocket3d_rows_*_depth) and the
@ watertight one (pocket3d_rows_*_depth_exact), then its 64x64 environment rows for both.
@ Plain ARMv4T in ARM state, callable under APCS and AAPCS alike.
@
@ Each row routine takes a RowWalk and does exactly what walk_half's loop does with emit_row and the writer:
@ per row, the span between the two edges' whole x, clipped to 0..319, with its steps from the reciprocal of
@ its width, then both edges advanced by their steps; one call walks both halves of a face. All sums and
@ products wrap in 32 bits, as in the C++. The edges stay in registers; the steps are loaded once a row.
@
@ Rules the pixel loops rely on, for a span of n <= 320 pixels whose k-th pixel (k = 1..n) gets
@ q_k = q_0 + k * step:
@   - a step is a 32-bit product shifted right by 16, so |step| <= 2^15 and n steps move q by less than 2^24;
@   - hence if q_1 and q_n (as wrapped) both lie in 0..2^16-1, every q_k does, without wrapping: the true
@     sequence is monotonic, and a true q_n off by a multiple of 2^32 from the wrapped one could not be
@     within 2^24 of q_1. Then no clamp can change a value and the loops without clamps give the same pixels.
@   - u and v then fit 16 bits each: c_1 = v_1 * 2^16 + u_1 plus (k - 1) times step_v * 2^16 + step_u,
@     modulo 2^32, is v_k * 2^16 + u_k, and its halves are exactly v_k and u_k. So one register and one
@     addition a pixel carry both.
@ Short spans, the usual case, run straight-line code entered part-way (16 pixels at most); longer ones loop
@ down to 16 first. The Gouraud and environment spans store two pixels a word from the first word-aligned one
@ on: on the console's unbuffered screen every store waits for the bus, so a word store halves the wait; the
@ packed environment rows store two or three words in one STM, whose further words wait a quarter. A drawn
@ face of the Gouraud and environment methods costs no C++ call and no corner records.

        .text
        .arm

        .equ ROW, 48
        .equ END, 52
        .equ RECIP, 56
        .equ TABLE, 60
        .equ COLOUR, 64
        .equ NEXT_END, 68
        .equ SECOND, 72
        .equ FRAME, 96
        .equ POINTS, 100
        .equ COORDS, 104
        .equ EXACT, 108
        .equ SECOND_EXACT, 132
        .equ CLASS, 44                  @ values[11], which the Gouraud walk leaves spare
        .equ ROW_BYTES, 640
        .equ WIDTH, 320

@ The frame of the face set-ups and row loops at sp (F_SIZE bytes): the walk, five words for the r4-r6, r10
@ and r11 of the loop that drew the face, where to go on, the face's corner indices. A sorted loop keeps it as
@ its own and enters a set-up at its .L*_entry with no call (r12 the walk, r1 the corner indices, their y in r8,
@ r7, r9 as the loop's facing test loaded them); every exit reloads those five and goes on (ldmib sp, {r4-r6,
@ r10, r11, pc}). The public entries build one over the callee-saved registers (FACE_FRAME, CORNER_YS) and
@ return from their resume.
        .equ F_RESUME, 24
        .equ F_CORNERS, 28
        .equ F_SIZE, 36                 @ nine words: with the nine saved ones the stack stays 8-byte aligned

@ The watertight walk's carries, once both edges have added their quotients: each edge's e (RowWalk.exact)
@ adds its remainder step, and when it reaches 0 the edge's x (\xl: the long edge, \xs: the short one) moves
@ one pixel more and e falls back by the height. r12 the walk; r6-r11 and lr are free here.
.macro  EXACT_CARRIES xl, xs
        add     r6, r12, #EXACT
        ldmia   r6, {r7-r11, lr}        @ e long, e short, then remainder step and height of each
        adds    r7, r7, r9
        addpl   \xl, \xl, #1
        subpl   r7, r7, r10
        adds    r8, r8, r11
        addpl   \xs, \xs, #1
        subpl   r8, r8, lr
        stmia   r6, {r7, r8}
.endm

@ The lower half's short edge for the watertight walk: its remainder step and height, and e = -height.
.macro  EXACT_LOWER
        add     r6, r12, #SECOND_EXACT
        ldmia   r6, {r7, r8}
        rsb     r9, r8, #0
        str     r9, [r12, #EXACT + 4]
        add     r6, r12, #EXACT + 16
        stmia   r6, {r7, r8}
.endm

@ A public entry's frame (F_SIZE) over the callee-saved registers: the walk (r0, also into r12) and the resume
@ address, where FACE_UNFRAME returns to the caller.
.macro  FACE_FRAME resume
        stmfd   sp!, {r4-r11, lr}
        sub     sp, sp, #F_SIZE
        adr     r12, \resume
        str     r0, [sp]
        str     r12, [sp, #F_RESUME]
        mov     r12, r0
.endm
.macro  FACE_UNFRAME
        add     sp, sp, #F_SIZE
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
.endm

@ The y of the corners at the indices at r1 into walk->points (r12) in r8, r7, r9, as a set-up's entry takes
@ them. r0, r2, r3 and r6 change.
.macro  CORNER_YS
        ldrh    r0, [r1]
        ldrh    r2, [r1, #2]
        ldrh    r3, [r1, #4]
        ldr     r6, [r12, #POINTS]
        add     r0, r0, r0, lsl #1
        add     r2, r2, r2, lsl #1
        add     r3, r3, r3, lsl #1
        add     r6, r6, #4
        ldr     r8, [r6, r0, lsl #2]
        ldr     r7, [r6, r2, lsl #2]
        ldr     r9, [r6, r3, lsl #2]
.endm

@ The corners at the indices at r1, their y in r8, r7, r9, in y order by rasterize_triangle's three
@ compare-and-swaps on the indices and y, then their pointers from the indices: P (walk->points) in r2, r3, r4
@ and, with \coords 1, C (walk->coords) in r0, r1, r5, so top r3, r1, y r7; middle r2, r0, r8; bottom r4, r5,
@ r9. r6 and r10 change.
.macro  SORTED_CORNERS coords
        ldrh    r2, [r1]
        ldrh    r3, [r1, #2]
        ldrh    r4, [r1, #4]
        cmp     r8, r7                  @ s1.y <= s2.y: swap s1, s2
        SWAP_IF le, r2, r3
        SWAP_IF le, r8, r7
        cmp     r7, r9                  @ s2.y > s3.y: swap s2, s3
        SWAP_IF gt, r3, r4
        SWAP_IF gt, r7, r9
        cmp     r8, r9                  @ s1.y > s3.y: swap s1, s3
        SWAP_IF gt, r2, r4
        SWAP_IF gt, r8, r9
.if \coords
        ldr     r6, [r12, #COORDS]
.endif
        ldr     r10, [r12, #POINTS]
.if \coords
        add     r0, r6, r2, lsl #3
        add     r1, r6, r3, lsl #3
        add     r5, r6, r4, lsl #3
.endif
        add     r2, r2, r2, lsl #1
        add     r3, r3, r3, lsl #1
        add     r4, r4, r4, lsl #1
        add     r2, r10, r2, lsl #2
        add     r3, r10, r3, lsl #2
        add     r4, r10, r4, lsl #2
.endm

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_env64(RowWalk* walk)
@ values: the six steps (long x, u, v, short x, u, v), then the two edges. Texel (clamp(v >> 10),
@ clamp(u >> 10)) of 64x64. Edges: r0-r2 long x, u, v; r3-r5 short x, u, v; r12 the walk, also kept at [sp].
@ The rest of a row is written out twice, once for either edge on the left, so no value is picked per row.

@ An environment span's pixels past the last 16, one a turn at \loop (lr of them, more than 16; r6 the texel
@ offset, r10 c, r8 its step, r9 the texture, r12 the mask), then on to \align with 16 left.
.macro  ENV_LONG loop, align
        sub     lr, lr, #16
\loop:
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        subs    lr, lr, #1
        strh    r7, [r11], #2
        and     r7, r10, #0xFC00
        add     r6, r6, r7, lsr #9
        bne     \loop
        mov     lr, #16
        b       \align
.endm

@ Two pixels of an environment span into the word \w: r6 the first's texel offset (the next one's after), r10
@ c, r8 its step, r9 the texture, r12 the mask; lr changes.
.macro  ENV_WORD w
        ldrh    \w, [r9, r6]
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        and     lr, r10, #0xFC00
        add     r6, r6, lr, lsr #9
        ldrh    lr, [r9, r6]
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        orr     \w, \w, lr, lsl #16
        and     lr, r10, #0xFC00
        add     r6, r6, lr, lsr #9
.endm

@ ENV_WORD into r7, stored at r11 onwards.
.macro  ENV_PAIR
        ENV_WORD r7
        str     r7, [r11], #4
.endm

@ Two more pixels into r12, then the words \words (r12 last) in one STM: on the unbuffered screen each further
@ word of an STM waits a quarter of a word store's time. r12, the mask, is set again after it.
.macro  ENV_STM words
        ldrh    lr, [r9, r6]
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        and     r12, r10, #0xFC00
        add     r6, r6, r12, lsr #9
        ldrh    r12, [r9, r6]
        add     r10, r10, r8
        and     r6, r10, #0xFC00
        orr     r12, lr, r12, lsl #16
        stmia   r11!, {\words}
        mov     r12, #0x1F80
        and     lr, r12, r10, lsr #19
        add     r6, lr, r6, lsr #9
.endm

@ Four pixels in two words, as two ENV_PAIRs store them (one cycle for the mask against six saved).
.macro  ENV_QUAD
        ENV_WORD r7
        ENV_STM "r7, r12"
.endm

@ Six pixels in three words; r5 lends its register meanwhile, kept in the stack's spare word (\spare).
.macro  ENV_SIX spare
        str     r5, [sp, #\spare]
        ENV_WORD r5
        ENV_WORD r7
        ENV_STM "r5, r7, r12"
        ldr     r5, [sp, #\spare]
.endm

@ One row's span, given r8 = d = xr - xl > 0 and the registers of xl, xr and of the left and right u and v;
@ the rows go on at \row; a span whose u or v leaves 0..2^16-1 goes to the clamped loop (\clamped). With
@ \exact 1 the edges are the watertight walk's: x whole, stepped by its quotient and carried by e
@ (RowWalk.exact). The faces that provably need no clamp take pocket3d_face_env64's packed rows instead.
.macro  ENV_SPAN xl, xr, lu, lv, ru, rv, tag, row, exact, clamped
        sub     r9, \ru, \lu            @ right u minus left u
        sub     r10, \rv, \lv
        cmp     \xr, #WIDTH
        movgt   \xr, #WIDTH             @ x_right = min(xr, 320)
        bic     r11, \xl, \xl, asr #31  @ x_left = max(xl, 0)
        subs    lr, \xr, r11            @ n
        ble     .Le_advance\tag
        sub     \xr, r11, \xl           @ pixels clipped off the left
        cmp     r8, #2048               @ d unsigned: the watertight walk's ends may lie 2^31 apart
        bhs     .Le_wide\tag
        ldr     \xl, [r12, #RECIP]
        ldr     \xl, [\xl, r8, lsl #2]  @ r = 65536 / d
.Le_have_r\tag:
        mul     r8, r9, \xl
        mul     r9, r10, \xl
        cmp     \xr, #0
        mov     r8, r8, asr #16         @ step u
        mov     r9, r9, asr #16         @ step v
        bne     .Le_clip\tag
        ldr     \xl, [r12, #ROW]
        mla     \xr, r8, lr, \lu        @ u_n, from u_0 at the left end
        add     r10, \lu, r8            @ u_1
        add     r11, \xl, r11, lsl #1   @ the span's first pixel
        add     \xl, \lv, r9            @ v_1
        orr     \xr, \xr, r10
        orr     \xr, \xr, \xl
        movs    \xr, \xr, lsr #16
        mlaeq   \xr, r9, lr, \lv        @ v_n
        moveqs  \xr, \xr, lsr #16
        bne     .Le_clamped\tag
.Le_fast\tag:
        add     r10, r10, \xl, lsl #16  @ c = v:u
        add     r8, r8, r9, lsl #16     @ its step
        ldr     r9, [r12, #TABLE]
        mov     r12, #0x1F80            @ row * 128 = (c >> 19) & 0x1F80; column * 2 = (c & 0xFC00) >> 9
        and     r6, r12, r10, lsr #19
        and     r7, r10, #0xFC00
        add     r6, r6, r7, lsr #9      @ the first texel's offset
        cmp     lr, #16
        bgt     .Le_long\tag
@ Two pixels a word store from a word-aligned pixel on: the unbuffered screen costs a bus write a store.
.Le_align\tag:
        tst     r11, #2
        bne     .Le_odd\tag
.Le_even\tag:
        movs    r7, lr, lsr #1          @ pairs; carry: one pixel after them, which nothing below changes
        rsb     r7, r7, #8
        add     r7, r7, r7, lsl #1      @ 3 * (8 - pairs): twelve instructions a pair
        add     pc, pc, r7, lsl #4
        nop
.Le_blocks\tag:
        .rept   8
        ENV_PAIR
        .endr
        ldrcsh  r7, [r9, r6]
        ldr     r12, [sp]
        strcsh  r7, [r11]
.Le_advance\tag:
        ldmia   r12, {r6-r11}
        add     r0, r0, r6
        add     r1, r1, r7
        add     r2, r2, r8
        add     r3, r3, r9
        add     r4, r4, r10
        add     r5, r5, r11
.if \exact
        EXACT_CARRIES r0, r3
.endif
        ldr     r6, [r12, #ROW]
        ldr     r7, [r12, #END]
        add     r6, r6, #ROW_BYTES
        str     r6, [r12, #ROW]
        cmp     r6, r7
        bne     \row
        ldr     r8, [r12, #NEXT_END]
        cmp     r7, r8
        ldmeqib sp, {r4-r6, r10, r11, pc}         @ out of the face's frame (F_SIZE)
        str     r8, [r12, #END]         @ the lower half: the long edge runs on, the short one is new
        add     r6, r12, #SECOND
        ldmia   r6, {r3-r5, r7-r9}
        add     r6, r12, #12
        stmia   r6, {r7-r9}
.if \exact
        EXACT_LOWER
.endif
        b       \row

@ More than 16 pixels: all but the last 16 in a loop, then the straight-line code.
.Le_long\tag:
        ENV_LONG .Le_long_px\tag, .Le_align\tag

@ The first pixel at an odd one: alone, then the pairs.
.Le_odd\tag:
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        strh    r7, [r11], #2
        and     r7, r10, #0xFC00
        add     r6, r6, r7, lsr #9
        subs    lr, lr, #1
        bne     .Le_even\tag
        ldr     r12, [sp]
        b       .Le_advance\tag

@ The span starts left of the screen: u_0 and v_0 that many pixels on.
.Le_clip\tag:
        mla     r10, r8, \xr, \lu
        mla     \xl, r9, \xr, \lv
        ldr     \xr, [r12, #ROW]
        add     \xl, \xl, r9            @ v_1
        add     r11, \xr, r11, lsl #1   @ the span's first pixel
        mla     \xr, r8, lr, r10        @ u_n
        add     r10, r10, r8            @ u_1
        orr     \xr, \xr, r10
        orr     \xr, \xr, \xl
        movs    \xr, \xr, lsr #16
        subeq   \xr, lr, #1
        mlaeq   \xr, r9, \xr, \xl       @ v_n = v_1 + (n - 1) * step v
        moveqs  \xr, \xr, lsr #16
        beq     .Le_fast\tag

.Le_clamped\tag:
        mov     r7, \xl
        b       \clamped

@ Wider than the table: r0-r3, r12 and lr are the callee's to change (six words keep the alignment).
.Le_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r8
        bl      pocket3d_wide_recip
        mov     \xl, r0
        ldmfd   sp!, {r0-r3, r12, lr}
        b       .Le_have_r\tag
.endm

@ The clamped loop of an environment span (some u or v leaves 0..2^16-1), named \name, back to \advance:
@ every texel coordinate clamped to 0..63, as the C++ rule does. u_1 in r10, v_1 in r7.
.macro  ENV_CLAMPED name, advance
\name:
        str     r0, [sp, #-8]!
        ldr     r12, [r12, #TABLE]
1:      movs    r0, r7, asr #10
        movmi   r0, #0
        cmp     r0, #63
        movgt   r0, #63
        movs    r6, r10, asr #10
        movmi   r6, #0
        cmp     r6, #63
        movgt   r6, #63
        add     r0, r6, r0, lsl #6
        mov     r0, r0, lsl #1
        ldrh    r0, [r12, r0]
        add     r10, r10, r8
        add     r7, r7, r9
        subs    lr, lr, #1
        strh    r0, [r11], #2
        bne     1b
        ldr     r0, [sp], #8
        ldr     r12, [sp]
        b       \advance
.endm

@ The row loop at \row: each row's span between the edges' whole x (r0 and r3), written out twice, once for
@ either edge on the left (\left and \right tag the two spans, \short the second's label). The reciprocal
@ walk's x carries 8 fraction bits, the watertight walk's (\exact 1) is whole; either way the signed lt of
@ xb - xa is xb < xa, even when the difference overflows, and |xb - xa| is the span's width unsigned.
.macro  ENV_ROWS row, short, left, right, exact, clamped
\row:
.if \exact
        mov     r6, r0                  @ xa
        mov     r7, r3                  @ xb
.else
        mov     r6, r0, asr #8
        mov     r7, r3, asr #8
.endif
        subs    r8, r7, r6
        beq     .Le_advance\left
        blt     \short
        ENV_SPAN r6, r7, r1, r2, r4, r5, \left, \row, \exact, \clamped
\short:
        rsb     r8, r8, #0
        ENV_SPAN r7, r6, r4, r5, r1, r2, \right, \row, \exact, \clamped
.endm

        .global pocket3d_rows_env64
        .type   pocket3d_rows_env64, %function
        .align  2
pocket3d_rows_env64:
        FACE_FRAME .Le_return
        add     r6, r12, #24
        ldmia   r6, {r0-r5}
        b       .Le_row
.Le_return:
        FACE_UNFRAME
        ENV_ROWS .Le_row, .Le_short_left, L, S, 0, .Le_clamped

@ Some value leaves 0..2^16-1: every texel coordinate clamped to 0..63, as the C++ rule does.
@ u_1 in r10, v_1 in r7.
        ENV_CLAMPED .Le_clamped, .Le_advanceL
        .size   pocket3d_rows_env64, . - pocket3d_rows_env64

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_env64_exact(RowWalk* walk)
@ The twin of rows_env64_exact_reference: the same rows by the watertight walk's block, x whole.
        .global pocket3d_rows_env64_exact
        .type   pocket3d_rows_env64_exact, %function
        .align  2
pocket3d_rows_env64_exact:
        FACE_FRAME .Lex_return
        add     r6, r12, #24
        ldmia   r6, {r0-r5}
        b       .Lex_row
.Lex_return:
        FACE_UNFRAME
        ENV_ROWS .Lex_row, .Lex_short_left, XL, XS, 1, .Lex_clamped
        ENV_CLAMPED .Lex_clamped, .Le_advanceXL
        .size   pocket3d_rows_env64_exact, . - pocket3d_rows_env64_exact

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_gouraud(RowWalk* walk)
@ values: the four steps (long x, shade, short x, shade), then the two edges. Ramp entry
@ clamp(shade >> 8, 0, 255). Edges: r0-r1 long x, shade; r2-r3 short; r4 the frame row; r5 the mask 0x1FE.

@ Two pixels of a Gouraud span into one word: r6 the first's ramp offset (the next one's after), r10 the shade,
@ r8 its step, r9 the ramp, r5 the mask, r11 the word; r7 and lr change.
.macro  GOURAUD_PAIR
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        and     r6, r5, r10, lsr #7
        ldrh    lr, [r9, r6]
        add     r10, r10, r8
        and     r6, r5, r10, lsr #7
        orr     r7, r7, lr, lsl #16
        str     r7, [r11], #4
.endm

@ \row, \exact and \clamped as for ENV_SPAN. \checked 1 tests every span for the clamped loop; 0 skips the
@ test and 2 the clipping too, for the faces pocket3d_face_gouraud proves need neither (GOURAUD_CLASS).
.macro  GOURAUD_SPAN xl, xr, ls, rs, tag, row, exact, clamped, checked
        cmp     r8, #1
        beq     .Lg_one\tag
        sub     r9, \rs, \ls            @ right shade minus left shade
.if \checked == 2
        ldr     \xr, [r12, #RECIP]
        add     r11, r4, \xl, lsl #1    @ the span's first pixel
        ldr     \xr, [\xr, r8, lsl #2]
        mov     lr, r8                  @ n = d: nothing to clip
        mul     r8, r9, \xr
        ldr     r9, [r12, #TABLE]
        mov     r8, r8, asr #16         @ step
        add     r10, \ls, r8            @ shade_1
.else
        cmp     \xr, #WIDTH
        movgt   \xr, #WIDTH
        bic     r11, \xl, \xl, asr #31  @ x_left
        subs    lr, \xr, r11            @ n
        ble     .Lg_advance\tag
        sub     \xr, r11, \xl           @ pixels clipped off the left
        cmp     r8, #2048               @ d unsigned, as above
        bhs     .Lg_wide\tag
        ldr     \xl, [r12, #RECIP]
        ldr     \xl, [\xl, r8, lsl #2]
.Lg_have_r\tag:
        mul     r8, r9, \xl
        add     r11, r4, r11, lsl #1    @ the span's first pixel
        cmp     \xr, #0
        mov     r8, r8, asr #16         @ step
        bne     .Lg_clip\tag
.if \checked
        mla     r6, r8, lr, \ls         @ shade_n, from shade_0 at the left end
.endif
        add     r10, \ls, r8            @ shade_1
        ldr     r9, [r12, #TABLE]
.endif
.if \checked == 1
.Lg_check\tag:
        orr     r6, r6, r10
        movs    r6, r6, lsr #16
        bne     \clamped
.endif
.Lg_checked\tag:
        and     r6, r5, r10, lsr #7     @ the first entry's offset
        cmp     lr, #16
        bgt     .Lg_long\tag
@ Two pixels a word store from a word-aligned pixel on, as in the environment spans.
.Lg_align\tag:
        tst     r11, #2
        bne     .Lg_odd\tag
.Lg_even\tag:
        movs    lr, lr, lsr #1          @ pairs; carry: one pixel after them, which nothing below changes
        rsb     lr, lr, #8
        add     pc, pc, lr, lsl #5      @ eight instructions a pair
        nop
.Lg_blocks\tag:
        .rept   8
        GOURAUD_PAIR
        .endr
        ldrcsh  r7, [r9, r6]
        strcsh  r7, [r11]
.Lg_advance\tag:
        ldmia   r12, {r6-r9}
.if \exact
        add     r0, r0, r6
        add     r1, r1, r7
        add     r2, r2, r8
        add     r3, r3, r9
        EXACT_CARRIES r0, r2
        ldr     r10, [r12, #END]
.else
        ldr     r10, [r12, #END]
        add     r0, r0, r6
        add     r1, r1, r7
        add     r2, r2, r8
        add     r3, r3, r9
.endif
        add     r4, r4, #ROW_BYTES
        cmp     r4, r10
        bne     \row
        ldr     r6, [r12, #NEXT_END]
        cmp     r10, r6
        ldmeqib sp, {r4-r6, r10, r11, pc}         @ out of the face's frame (F_SIZE)
        str     r6, [r12, #END]         @ the lower half: the long edge runs on, the short one is new
        add     r6, r12, #SECOND
        ldmia   r6, {r2, r3, r7, r8}
        add     r6, r12, #8
        stmia   r6, {r7, r8}
.if \exact
        EXACT_LOWER
.endif
        b       \row

.Lg_long\tag:
        sub     lr, lr, #16
.Lg_long_px\tag:
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        and     r6, r5, r10, lsr #7
        subs    lr, lr, #1
        strh    r7, [r11], #2
        bne     .Lg_long_px\tag
        mov     lr, #16
        b       .Lg_align\tag

@ The first pixel at an odd one: alone, then the pairs.
.Lg_odd\tag:
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        and     r6, r5, r10, lsr #7
        strh    r7, [r11], #2
        subs    lr, lr, #1
        bne     .Lg_even\tag
        b       .Lg_advance\tag

@ One pixel (d = 1): r is 65536, so the step is the difference's low 16 bits, sign-extended, as the wrapping
@ product gives it.
.Lg_one\tag:
        cmp     \xl, #WIDTH
        bhs     .Lg_advance\tag         @ off the screen, left of it too (unsigned)
        sub     r9, \rs, \ls
        mov     r9, r9, lsl #16
        add     r10, \ls, r9, asr #16   @ shade_1
        add     r11, r4, \xl, lsl #1
        movs    r6, r10, lsr #16
        ldr     r9, [r12, #TABLE]
        movne   lr, #1
        bne     \clamped
        and     r6, r5, r10, lsr #7
        ldrh    r7, [r9, r6]
        strh    r7, [r11]
        b       .Lg_advance\tag

.if \checked <> 2
.Lg_clip\tag:
        mla     r10, r8, \xr, \ls      @ shade_0 that many pixels on
        ldr     r9, [r12, #TABLE]
.if \checked
        mla     r6, r8, lr, r10         @ shade_n
        add     r10, r10, r8            @ shade_1
        b       .Lg_check\tag
.else
        add     r10, r10, r8            @ shade_1
        b       .Lg_checked\tag
.endif

.Lg_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r8
        bl      pocket3d_wide_recip
        mov     \xl, r0
        ldmfd   sp!, {r0-r3, r12, lr}
        b       .Lg_have_r\tag
.endif
.endm

@ The clamped loop of a Gouraud span (some shade leaves 0..2^16-1), named \name, back to \advance.
.macro  GOURAUD_CLAMPED name, advance
\name:
        movs    r6, r10, asr #8
        movmi   r6, #0
        cmp     r6, #255
        movgt   r6, #255
        mov     r6, r6, lsl #1
        ldrh    r7, [r9, r6]
        add     r10, r10, r8
        subs    lr, lr, #1
        strh    r7, [r11], #2
        bne     \name
        b       \advance
.endm

@ The same for Gouraud spans, the edges' x in r0 and r2.
.macro  GOURAUD_ROWS row, short, left, right, exact, clamped, checked
\row:
.if \exact
        mov     r6, r0                  @ xa
        mov     r7, r2                  @ xb
.else
        mov     r6, r0, asr #8
        mov     r7, r2, asr #8
.endif
        subs    r8, r7, r6
        beq     .Lg_advance\left
        blt     \short
        GOURAUD_SPAN r6, r7, r1, r3, \left, \row, \exact, \clamped, \checked
\short:
        rsb     r8, r8, #0
        GOURAUD_SPAN r7, r6, r3, r1, \right, \row, \exact, \clamped, \checked
.endm

        .global pocket3d_rows_gouraud
        .type   pocket3d_rows_gouraud, %function
        .align  2
pocket3d_rows_gouraud:
        FACE_FRAME .Lg_return
        add     r4, r12, #16
        ldmia   r4, {r0-r3}
        ldr     r4, [r12, #ROW]
        mov     r5, #0x200
        sub     r5, r5, #2              @ entry * 2 = (shade >> 7) & 0x1FE
        b       .Lg_row
.Lg_return:
        FACE_UNFRAME
        GOURAUD_ROWS .Lg_row, .Lg_short_left, L, S, 0, .Lg_clamped, 1
@ The same rows for a face pocket3d_face_gouraud proves needs no clamp, and for one that needs no clipping either.
        GOURAUD_ROWS .Lg_row_free, .Lg_free_short_left, FL, FS, 0, .Lg_clamped, 0
        GOURAUD_ROWS .Lg_row_inside, .Lg_inside_short_left, IL, IS, 0, .Lg_clamped, 2

        GOURAUD_CLAMPED .Lg_clamped, .Lg_advanceL
        .size   pocket3d_rows_gouraud, . - pocket3d_rows_gouraud

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_gouraud_exact(RowWalk* walk)
@ The twin of rows_gouraud_exact_reference: the same rows by the watertight walk's block, x whole.
        .global pocket3d_rows_gouraud_exact
        .type   pocket3d_rows_gouraud_exact, %function
        .align  2
pocket3d_rows_gouraud_exact:
        FACE_FRAME .Lgx_return
        add     r4, r12, #16
        ldmia   r4, {r0-r3}
        ldr     r4, [r12, #ROW]
        mov     r5, #0x200
        sub     r5, r5, #2
        b       .Lgx_row
.Lgx_return:
        FACE_UNFRAME
        GOURAUD_ROWS .Lgx_row, .Lgx_short_left, XL, XS, 1, .Lgx_clamped, 1
@ The same rows for a face pocket3d_face_gouraud_exact proves needs neither the clamp nor the clipping.
        GOURAUD_ROWS .Lgx_row_inside, .Lgx_inside_short_left, XIL, XIS, 1, .Lgx_clamped, 2
        GOURAUD_CLAMPED .Lgx_clamped, .Lg_advanceXL
        .size   pocket3d_rows_gouraud_exact, . - pocket3d_rows_gouraud_exact

@ A half's rows max(\ya, -1) .. min(\yb, 239) into r10 and r11, flags ge when it shows none.
.macro  HALF_ROWS ya, yb
        cmn     \ya, #1
        mvnlt   r10, #0
        movge   r10, \ya
        cmp     \yb, #239
        movlt   r11, \yb
        movge   r11, #239
        cmp     r10, r11
.endm

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_face_gouraud(RowWalk* walk, const uint16_t* corner)
@ One face given by its corners' indices into walk->points (12-byte records x, y, shade): what
@ rasterize_triangle's set-up does, then the row loop above. The corners are put in y order by the same three
@ compare-and-swaps; every edge whose step is used here spans at least one row, so no height is 0.

@ r = 65536 / dy << 8 into \out (one of r4-r11), dy in \dy, unsigned; beyond the table by division.
.macro  EDGE_RECIP out, dy, tag
        cmp     \dy, #2048
        ldrcc   \out, [r12, #RECIP]
        ldrcc   \out, [\out, \dy, lsl #2]
        bcs     .Lgr_wide\tag
.Lgr_back\tag:
        mov     \out, \out, lsl #8      @ (r * (d << 8)) is (r << 8) * d modulo 2^32
.endm
.macro  EDGE_RECIP_WIDE out, dy, tag
.Lgr_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}   @ six words keep the alignment
        mov     r0, \dy
        bl      pocket3d_edge_recip
.ifc \out,lr
        mov     lr, r0
        ldmfd   sp!, {r0-r3, r12}
        add     sp, sp, #4
.else
        mov     \out, r0
        ldmfd   sp!, {r0-r3, r12, lr}
.endif
        b       .Lgr_back\tag
.endm

@ The face's corners by the three indices at r1 into walk->points (r12), their y in r8, r7, r9 (CORNER_YS), in
@ y order by rasterize_triangle's three compare-and-swaps on the indices and y: pointers s2, s1, s3 in r11, r10,
@ lr and their y in r7, r8, r9, top to bottom. r0 changes.
.macro  FACE_CORNERS
        ldrh    r10, [r1]
        ldrh    r11, [r1, #2]
        ldrh    lr, [r1, #4]
        cmp     r8, r7                  @ s1.y <= s2.y: swap s1, s2
        movle   r0, r10
        movle   r10, r11
        movle   r11, r0
        movle   r0, r8
        movle   r8, r7
        movle   r7, r0
        cmp     r7, r9                  @ s2.y > s3.y: swap s2, s3
        movgt   r0, r11
        movgt   r11, lr
        movgt   lr, r0
        movgt   r0, r7
        movgt   r7, r9
        movgt   r9, r0
        cmp     r8, r9                  @ s1.y > s3.y: swap s1, s3
        movgt   r0, r10
        movgt   r10, lr
        movgt   lr, r0
        movgt   r0, r8
        movgt   r8, r9
        movgt   r9, r0
        ldr     r0, [r12, #POINTS]
        add     r10, r10, r10, lsl #1
        add     r11, r11, r11, lsl #1
        add     lr, lr, lr, lsl #1
        add     r10, r0, r10, lsl #2    @ the corners' pointers from their indices
        add     r11, r0, r11, lsl #2
        add     lr, r0, lr, lsl #2
.endm

@ The lower half's end (rows up to min(by, 239)) as walk->next_end, or the upper half's end when it shows no
@ row (flags ge then); r10 the lower half's height, lr the frame. From my (r8) and by (r9), which is clipped.
.macro  LOWER_HALF_END
        sub     r10, r9, r8             @ its height, before by is clipped
        cmp     r9, #239
        movgt   r9, #239
        cmp     r8, r9
        ldr     r0, [r12, #END]
        ldr     lr, [r12, #FRAME]
        movge   r9, r0                  @ none: next_end = end
        add     r9, r9, #1
        add     r9, r9, r9, lsl #2
        add     r9, lr, r9, lsl #7
        str     r9, [r12, #NEXT_END]
.endm

@ The face's class into the walk's spare word (CLASS), from its corners' x (r1, r3, r5, top first), shades (r2, r4,
@ r6) and y (r7, r8, r9): 1 when it is at most 63 rows high, its other corners within 63 pixels of the top one
@ in x and its shades within 2..253, 2 when the top corner's x also lies within 64..256, else 0. A free face's
@ spans keep every shade within 0..2^16-1, as the environment faces' values (pocket3d_face_env64); their
@ shades may lie up to 251 apart, since a span of two pixels or more has r <= 32768, so no step's product
@ overflows, and one pixel takes the rule's step itself (.Lg_one). An inside face's every x lies within
@ 0..319, as pocket3d_face_env64 shows. r0 and r10 change.
.macro  GOURAUD_CLASS
        sub     r0, r9, r7
        cmp     r0, #64
        sublo   r0, r3, r1
        addlo   r0, r0, #63
        cmplo   r0, #127
        sublo   r0, r5, r1
        addlo   r0, r0, #63
        cmplo   r0, #127
        sublo   r0, r2, #2
        cmplo   r0, #252
        sublo   r0, r4, #2
        cmplo   r0, #252
        sublo   r0, r6, #2
        cmplo   r0, #252
        movhs   r0, #0
        movlo   r0, #1
        sublo   r10, r1, #64
        cmplo   r10, #193
        movlo   r0, #2
        str     r0, [r12, #CLASS]
.endm

        .global pocket3d_face_gouraud
        .type   pocket3d_face_gouraud, %function
        .align  2
pocket3d_face_gouraud:
        FACE_FRAME .Lgf_return          @ as pocket3d_rows_gouraud, whose loop this ends in
        CORNER_YS
        b       .Lgf_entry
.Lgf_return:
        FACE_UNFRAME
.Lgf_entry:
        FACE_CORNERS
        @ top s2 (r11, y r7), middle s1 (r10, y r8), bottom s3 (lr, y r9)
        ldr     r1, [r11]               @ top x, shade
        ldrh    r2, [r11, #8]
        ldr     r3, [r10]               @ middle x, shade
        ldrh    r4, [r10, #8]
        ldr     r5, [lr]                @ bottom x, shade
        ldrh    r6, [lr, #8]
        GOURAUD_CLASS
        @ the halves' rows: upper max(ty, -1) .. min(my, 239), lower max(my, -1) .. min(by, 239)
        HALF_ROWS r7, r8
        bge     .Lgf_lower_only
        @ the long edge top -> bottom: by > my > ty here
        sub     r0, r9, r7
        EDGE_RECIP lr, r0, 1
        sub     r0, r5, r1
        mul     r0, lr, r0
        str     r11, [r12, #END]        @ the end row for now, made a pointer below
        sub     r11, r6, r2
        mul     r11, lr, r11
        mov     r0, r0, asr #16
        mov     r11, r11, asr #16
        stmia   r12, {r0, r11}          @ the long steps
        @ the short edge top -> middle
        sub     r0, r8, r7
        EDGE_RECIP lr, r0, 2
        str     r10, [r12, #ROW]        @ the first row for now
        sub     r10, r10, r7            @ rows from the top corner to the first row
        sub     r0, r3, r1
        mul     r0, lr, r0
        sub     r11, r4, r2
        mul     r11, lr, r11
        mov     r1, r1, lsl #8          @ the top corner as an edge start
        mov     r2, r2, lsl #8
        mov     r0, r0, asr #16
        mov     r11, r11, asr #16
        str     r0, [r12, #8]           @ the short steps
        str     r11, [r12, #12]
        cmp     r10, #0
        bne     .Lgf_enter
        add     r0, r12, #16            @ both edges start at the top corner, as mostly
        stmia   r0!, {r1, r2}
        stmia   r0, {r1, r2}
.Lgf_entered:
        @ the lower half follows when my < min(by, 239) (its first row is my itself)
        LOWER_HALF_END
        bge     .Lgf_rows
        EDGE_RECIP r11, r10, 3
        sub     r0, r5, r3
        mul     r0, r11, r0
        sub     r10, r6, r4
        mul     r10, r11, r10
        mov     r3, r3, lsl #8
        mov     r4, r4, lsl #8
        mov     r0, r0, asr #16
        mov     r10, r10, asr #16
        add     r11, r12, #SECOND
        stmia   r11, {r3, r4}           @ the middle corner as an edge start, then the steps
        str     r0, [r12, #SECOND+8]
        str     r10, [r12, #SECOND+12]
.Lgf_rows:
        ldr     r0, [r12, #END]
        ldr     r4, [r12, #ROW]
        add     r0, r0, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        str     r0, [r12, #END]
        add     r4, r4, #1
        add     r4, r4, r4, lsl #2
        add     r4, lr, r4, lsl #7      @ the first row's frame row
        add     r0, r12, #16
        ldmia   r0, {r0-r3}
        mov     r5, #0x200
        sub     r5, r5, #2
        ldr     r6, [r12, #CLASS]
        cmp     r6, #1
        blt     .Lg_row
        beq     .Lg_row_free
        b       .Lg_row_inside

@ The upper half shows no row: the lower half alone, rows max(my, -1) .. min(by, 239).
.Lgf_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        @ the long edge top -> bottom, at the first row
        sub     r0, r9, r7
        EDGE_RECIP lr, r0, 4
        sub     r0, r5, r1
        mul     r0, lr, r0
        sub     r11, r6, r2
        mul     r11, lr, r11
        mov     r1, r1, lsl #8
        mov     r2, r2, lsl #8
        mov     r0, r0, asr #16
        mov     r11, r11, asr #16
        stmia   r12, {r0, r11}
        sub     lr, r10, r7             @ rows from the top corner
        mla     r1, r0, lr, r1
        mla     r2, r11, lr, r2
        str     r1, [r12, #16]
        str     r2, [r12, #20]
        @ the short edge middle -> bottom
        sub     r0, r9, r8
        EDGE_RECIP lr, r0, 5
        sub     r0, r5, r3
        mul     r0, lr, r0
        sub     r11, r6, r4
        mul     r11, lr, r11
        mov     r3, r3, lsl #8
        mov     r4, r4, lsl #8
        mov     r0, r0, asr #16
        mov     r11, r11, asr #16
        str     r0, [r12, #8]
        str     r11, [r12, #12]
        sub     lr, r10, r8             @ rows from the middle corner
        mla     r3, r0, lr, r3
        mla     r4, r11, lr, r4
        str     r3, [r12, #24]
        str     r4, [r12, #28]
        ldr     r0, [r12, #END]
        ldr     lr, [r12, #FRAME]
        add     r0, r0, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        str     r0, [r12, #NEXT_END]
        b       .Lgf_rows

@ The top corner above row -1: both edges of the upper half entered part-way.
.Lgf_enter:
        mla     lr, r0, r10, r1         @ the short edge at the first row
        mla     r0, r11, r10, r2
        str     lr, [r12, #24]
        str     r0, [r12, #28]
        ldmia   r12, {r0, r11}
        mla     lr, r0, r10, r1         @ the long edge at the first row
        mla     r0, r11, r10, r2
        str     lr, [r12, #16]
        str     r0, [r12, #20]
        b       .Lgf_entered

        EDGE_RECIP_WIDE lr, r0, 1
        EDGE_RECIP_WIDE lr, r0, 2
        EDGE_RECIP_WIDE r11, r10, 3
        EDGE_RECIP_WIDE lr, r0, 4
        EDGE_RECIP_WIDE lr, r0, 5
        .size   pocket3d_face_gouraud, . - pocket3d_face_gouraud

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_face_env64(RowWalk* walk, const uint16_t* corner)
@ The same for the 64x64 environment map: x from walk->points, u and v from walk->coords (8-byte records),
@ into the block, then pocket3d_rows_env64's loop. Corners as pointers P and C, with y: top r3, r1, r7;
@ middle r2, r0, r8; bottom r4, r5, r9. r6, r10, r11 and lr are free.

@ The steps x, u, v of the edge from corner (pu, cu, yu) down to (pl, cl, yl) into the block at off.
.macro  ENV_STEPS pu, cu, pl, cl, yu, yl, off, tag
        sub     r10, \yl, \yu
        EDGE_RECIP r6, r10, \tag
        ldr     r10, [\pl]
        ldr     r11, [\pu]
        ldr     lr, [\cl]
        sub     r10, r10, r11
        mul     r11, r6, r10
        ldr     r10, [\cu]
        mov     r11, r11, asr #16
        sub     lr, lr, r10
        mul     r10, r6, lr
        str     r11, [r12, #\off]
        ldr     r11, [\cl, #4]
        ldr     lr, [\cu, #4]
        mov     r10, r10, asr #16
        sub     r11, r11, lr
        mul     lr, r6, r11
        str     r10, [r12, #\off + 4]
        mov     lr, lr, asr #16
        str     lr, [r12, #\off + 8]
.endm

@ An edge from corner (pu, cu) at \n rows on, with its steps at soff, into the block at ooff.
.macro  ENV_START pu, cu, n, soff, ooff
        ldr     r10, [\pu]
        ldr     r11, [r12, #\soff]
        mov     r10, r10, lsl #8
        mla     lr, r11, \n, r10
        ldr     r10, [\cu]
        ldr     r11, [r12, #\soff + 4]
        str     lr, [r12, #\ooff]
        mov     r10, r10, lsl #8
        mla     lr, r11, \n, r10
        ldr     r10, [\cu, #4]
        ldr     r11, [r12, #\soff + 8]
        str     lr, [r12, #\ooff + 4]
        mov     r10, r10, lsl #8
        mla     lr, r11, \n, r10
        str     lr, [r12, #\ooff + 8]
.endm

@ Under LO: the top, middle and bottom corners' value at \off of their coordinates (C pointers r1, r0, r5)
@ within 2..253, and the other two within 63 of the top one's; LO stays when they are. r6, r10, r11 and lr
@ change.
.macro  NEAR_VALUES off
        ldrlo   r10, [r1, #\off]
        ldrlo   r11, [r0, #\off]
        ldrlo   lr, [r5, #\off]
        sublo   r6, r10, #2
        cmplo   r6, #252
        sublo   r6, r11, #2
        cmplo   r6, #252
        sublo   r6, r11, r10
        addlo   r6, r6, #63
        cmplo   r6, #127
        sublo   r6, lr, #2
        cmplo   r6, #252
        sublo   r6, lr, r10
        addlo   r6, r6, #63
        cmplo   r6, #127
.endm

@ Under LO: the three corners' value at \off of their coordinates (C pointers r1, r0, r5) within 2..253; r6,
@ r10, r11 and lr change.
.macro  RANGE_VALUES off
        ldrlo   r10, [r1, #\off]
        ldrlo   r11, [r0, #\off]
        ldrlo   lr, [r5, #\off]
        sublo   r6, r10, #2
        cmplo   r6, #252
        sublo   r6, r11, #2
        cmplo   r6, #252
        sublo   r6, lr, #2
        cmplo   r6, #252
.endm

@ LO when a face that failed the packed rows' rule fails it only on a u or v more than 63 from the top corner's
@ and lies inside (its top corner's x within 64..256): corners P r3, r2, r4, C r1, r0, r5, y r7 and r9; r6,
@ r8, r10, r11 and lr change. Its spans' values stay within 0..2^16-1 as the narrow ones' do (the bound takes the
@ values' range, not their spread); only the span steps must take the differences in full (ENV_PSPAN's wide).
.macro  WIDE_CLASS
        sub     r6, r9, r7
        cmp     r6, #64
        ldrlo   r10, [r3]
        ldrlo   r11, [r2]
        ldrlo   lr, [r4]                @ the loads ahead of their use: no interlock
        sublo   r8, r10, #64
        sublo   r11, r11, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        sublo   r11, lr, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        RANGE_VALUES 0
        RANGE_VALUES 4
        cmplo   r8, #193
.endm

.macro  SWAP_IF cond, a, b
        mov\cond r6, \a
        mov\cond \a, \b
        mov\cond \b, r6
.endm

        .global pocket3d_face_env64
        .type   pocket3d_face_env64, %function
        .align  2
pocket3d_face_env64:
        FACE_FRAME .Lef_return          @ as pocket3d_rows_env64, whose loop this ends in
        CORNER_YS
        b       .Lef_entry
.Lef_return:
        FACE_UNFRAME
.Lef_entry:
        SORTED_CORNERS 1
        HALF_ROWS r7, r8
        bge     .Lef_lower_only
        str     r10, [r12, #ROW]        @ rows for now, pointers below
        str     r11, [r12, #END]
        ENV_STEPS r3, r1, r4, r5, r7, r9, 0, 11     @ long: top -> bottom
        ENV_STEPS r3, r1, r2, r0, r7, r8, 12, 12    @ short: top -> middle
        ldr     r6, [r12, #ROW]
        subs    r6, r6, r7              @ rows from the top corner to the first row
        bne     .Lef_enter
        ldr     r10, [r3]               @ none, as mostly: both edges start at the top corner
        ldr     r11, [r1]
        ldr     lr, [r1, #4]
        mov     r10, r10, lsl #8
        mov     r11, r11, lsl #8
        mov     lr, lr, lsl #8
        add     r6, r12, #24
        stmia   r6!, {r10, r11, lr}
        stmia   r6, {r10, r11, lr}
.Lef_entered:
        @ the lower half follows when my < min(by, 239) (its first row is my itself)
        cmp     r9, #239
        movlt   r6, r9
        movge   r6, #239
        cmp     r8, r6
        ldrge   r6, [r12, #END]         @ none: next_end = end
        ldr     lr, [r12, #FRAME]
        add     r6, r6, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        bge     .Lef_rows
        ENV_STEPS r2, r0, r4, r5, r8, r9, SECOND+12, 13
        ldr     r10, [r2]               @ the middle corner as an edge start
        ldr     r11, [r0]
        ldr     lr, [r0, #4]
        mov     r10, r10, lsl #8
        mov     r11, r11, lsl #8
        mov     lr, lr, lsl #8
        add     r6, r12, #SECOND
        stmia   r6, {r10, r11, lr}
.Lef_rows:
        @ A face at most 63 rows high and 126 pixels wide (its other corners within 63 of the top one in x),
        @ whose u and v lie within 2..253 and within 63 of the top corner's, keeps every span within
        @ 0..2^16-1: each edge and span step errs by less than 2 units (64ths of a texel) a row or pixel, 378
        @ in all, and no span step's product overflows. Its rows skip the span test and carry u and v in one
        @ word (the packed rows below): LO after these lines, which nothing below changes up to the branch.
        @ Such a face's edges move by less than their slope times 1 + 63 / 256 pixels a row, so every row's x lies
        @ from one pixel left of its leftmost corner to its rightmost corner: with the top corner's x within
        @ 64..256 (the others within 63 of it) every span lies within 0..319 and needs no clipping (r8).
        sub     r6, r9, r7
        cmp     r6, #64
        ldrlo   r10, [r3]
        ldrlo   r11, [r2]
        ldrlo   lr, [r4]                @ the loads ahead of their use: no interlock
        sublo   r8, r10, #64
        sublo   r11, r11, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        sublo   r11, lr, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        NEAR_VALUES 0
        NEAR_VALUES 4
        movlo   r9, #0                  @ the class for the packed rows: 0 narrow, 1 wide (WIDE_CLASS)
        blo     .Lef_classed
        WIDE_CLASS
        movlo   r9, #1
.Lef_classed:
        ldr     lr, [r12, #FRAME]
        ldr     r0, [r12, #ROW]
        ldr     r1, [r12, #END]
        add     r0, r0, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        add     r1, r1, #1
        add     r1, r1, r1, lsl #2
        add     r1, lr, r1, lsl #7
        bhs     .Lef_checked
        @ The rows of a face without the span test: u and v of each edge, and their steps, as one word
        @ v * 2^16 + u (both stay within 0..2^16-1, so the halves add exactly), which frees two registers for
        @ the row pointer and its end, and the steps on the stack.
        sub     sp, sp, #32
        str     r9, [sp, #28]
        ldmia   r12, {r2-r7}            @ steps: long x, u, v, short x, u, v
        ldr     r9, [r12, #TABLE]
        ldr     r10, [r12, #RECIP]
        add     r3, r3, r4, lsl #16
        add     r6, r6, r7, lsl #16
        stmia   sp, {r2, r3, r5, r6, r9, r10, r12}
        mov     r4, r0
        mov     r5, r1
        add     r6, r12, #24
        ldmia   r6, {r0-r3, r7, r9}     @ long x, u, v, short x, u, v
        add     r1, r1, r2, lsl #16
        mov     r2, r3
        add     r3, r7, r9, lsl #16
        mov     r12, #0x1F80
        ldr     r6, [sp, #28]
        cmp     r6, #0
        bne     .Lp_row_wide
        cmp     r8, #193
        blo     .Lp_row_inside
        b       .Lp_row_free
.Lef_checked:
        str     r0, [r12, #ROW]
        str     r1, [r12, #END]
        add     r6, r12, #24
        ldmia   r6, {r0-r5}
        b       .Le_row

@ The upper half shows no row: the lower half alone, rows max(my, -1) .. min(by, 239).
.Lef_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        ldr     lr, [r12, #FRAME]
        add     r6, r11, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        ENV_STEPS r3, r1, r4, r5, r7, r9, 0, 14     @ long: top -> bottom
        ENV_STEPS r2, r0, r4, r5, r8, r9, 12, 15    @ short: middle -> bottom
        ldr     r6, [r12, #ROW]
        sub     r6, r6, r7
        ENV_START r3, r1, r6, 0, 24
        ldr     r6, [r12, #ROW]
        sub     r6, r6, r8
        ENV_START r2, r0, r6, 12, 36
        b       .Lef_rows

@ The top corner above row -1: both edges of the upper half entered part-way.
.Lef_enter:
        ENV_START r3, r1, r6, 0, 24
        ENV_START r3, r1, r6, 12, 36
        b       .Lef_entered

        EDGE_RECIP_WIDE r6, r10, 11
        EDGE_RECIP_WIDE r6, r10, 12
        EDGE_RECIP_WIDE r6, r10, 13
        EDGE_RECIP_WIDE r6, r10, 14
        EDGE_RECIP_WIDE r6, r10, 15

@ The packed rows of pocket3d_face_env64's faces without the span test. r0, r1: the long edge's x and
@ v * 2^16 + u; r2, r3: the short edge's; r4 the row, r5 its end; r12 the texel mask 0x1F80. The stack:
@ the four steps (long x, long uv, short x, short uv), the texture, the reciprocal table, the walk, a spare
@ word (P_SPARE: the class at the start, then r5 while ENV_SIX takes its register), then the frame (F_SIZE).
@ Such a face is at most 127 pixels wide, so no span is wider than the reciprocal table; with \inside 1 it lies
@ within 0..319 and nothing is clipped.
        .equ P_TABLE, 16
        .equ P_RECIP, 20
        .equ P_WALK, 24
        .equ P_SPARE, 28

@ The packed rows' step to the next row, on to \row unless the half ends: the edges by the stack's steps and
@ the row pointer by a row. On the way it stores r7's low half at r11 when the carry is set (\store 1) or
@ always (2), so the load before it has time.
.macro  PACKED_NEXT row, store, exact
.if \exact
        ldmia   sp, {r6, r8, r10, lr}   @ the long edge's Q, uv step, the short edge's Q, uv step (r9 stays)
.else
        ldmia   sp, {r8-r10, lr}
        add     r0, r0, r8
.endif
.if \store == 1
        strcsh  r7, [r11]
.endif
.if \store == 2
        strh    r7, [r11]
.endif
.if \exact
        ldr     r7, [sp, #16]           @ each edge's H
        adds    r0, r0, r6              @ e + remainder step reaching 0: carry a pixel (ENV_XROWS)
        ldr     r11, [sp, #20]
        addpl   r0, r0, r7
        add     r1, r1, r8
        adds    r2, r2, r10
        addpl   r2, r2, r11
        add     r3, r3, lr
.else
        add     r1, r1, r9
        add     r2, r2, r10
        add     r3, r3, lr
.endif
        add     r4, r4, #ROW_BYTES
        cmp     r4, r5
        bne     \row
.endm

@ One row's span from r8 = d = xr - xl > 0, the edges' whole x in \xl and \xr and their packed values \L, \R.
.macro  ENV_PSPAN xl, xr, L, R, tag, row, inside, exact=0, wide=0
.if \exact * (1 - \inside)
        mov     \xl, \xl, asr #16      @ x whole: the clipping below takes it so
        mov     \xr, \xr, asr #16
.endif
@ With \exact, r8 is d * 2^16 (the row start's difference of x * 2^16, taken as it is).
.if \exact
        cmp     r8, #0x10000
.else
        cmp     r8, #1
.endif
        beq     .Lp_one\tag
.if \inside
.if \exact
        add     r11, r4, \xl, lsr #15   @ the span's first pixel (xl * 2^16 here)
        mov     lr, r8, lsr #16         @ n = d
.else
        add     r11, r4, \xl, lsl #1    @ the span's first pixel
        mov     lr, r8                  @ n = d
.endif
        ldr     \xl, [sp, #P_RECIP + 8 * \exact]
.else
        cmp     \xr, #WIDTH
        movgt   \xr, #WIDTH             @ x_right = min(xr, 320)
        bic     r11, \xl, \xl, asr #31  @ x_left = max(xl, 0)
        subs    lr, \xr, r11            @ n
        ble     .Lp_advance\tag
        sub     \xr, r11, \xl           @ pixels clipped off the left
        add     r11, r4, r11, lsl #1    @ the span's first pixel
        ldr     \xl, [sp, #P_RECIP + 8 * \exact]
.endif
.if \inside * \exact * (1 - \wide)
        mov     \xr, \R, lsl #16        @ r9 keeps the texture through these rows
.else
        mov     r9, \R, lsl #16
.endif
.if \exact
        ldr     \xl, [\xl, r8, lsr #14] @ r = 65536 / d
.else
        ldr     \xl, [\xl, r8, lsl #2]  @ r = 65536 / d
.endif
.if \wide
        mov     r10, \L, lsl #16
        mov     r9, r9, lsr #16
        sub     r9, r9, r10, lsr #16    @ right u minus left u, in full (up to 2^16 apart)
        mov     r10, \R, lsr #16
        sub     r10, r10, \L, lsr #16   @ right v minus left v
        mul     r8, r9, \xl             @ d >= 2, so r <= 2^15 and the products fit
        mul     r9, r10, \xl
        mov     r8, r8, asr #16         @ step u
        mov     r9, r9, asr #16         @ step v
        add     r8, r8, r9, lsl #16     @ c's step
.else
.if \inside * \exact
        sub     \xr, \xr, \L, lsl #16   @ (right u minus left u) * 2^16: within 127 * 256, so exact
.else
        sub     r9, r9, \L, lsl #16     @ (right u minus left u) * 2^16: within 127 * 256, so exact
.endif
        mov     r10, \R, lsr #16
        sub     r10, r10, \L, lsr #16   @ right v minus left v
.endif
.if \wide == 0
.if \inside * \exact
        mul     r8, r10, \xl            @ dv * r
        smull   r10, \xl, \xr, \xl      @ step u = (du * r) >> 16, the high word
        mov     r8, r8, asr #16         @ step v
        add     r8, \xl, r8, lsl #16    @ c's step
.else
.if \inside
        smull   r8, \xr, r9, \xl        @ step u = (du * r) >> 16, the high word
        mul     r9, r10, \xl
        mov     r9, r9, asr #16         @ step v
        add     r8, \xr, r9, lsl #16    @ c's step
.else
        mov     r9, r9, asr #16
        mul     r8, r9, \xl
        mul     r9, r10, \xl
        mov     r8, r8, asr #16         @ step u
        mov     r9, r9, asr #16         @ step v
        add     r8, r8, r9, lsl #16     @ c's step
.endif
.endif
.endif
        add     r10, \L, r8             @ c = v:u at the first pixel
.if \inside == 0
        cmp     \xr, #0
        bne     .Lp_clip\tag
.endif
.Lp_clipped\tag:
.if 1 - \inside * \exact * (1 - \wide)
        ldr     r9, [sp, #P_TABLE + 8 * \exact]
.endif
        and     r6, r12, r10, lsr #19
        and     r7, r10, #0xFC00
        add     r6, r6, r7, lsr #9      @ the first texel's offset
        cmp     lr, #16
        bgt     .Lp_long\tag
.Lp_align\tag:
        tst     r11, #2
        beq     .Lp_even\tag
        ldrh    r7, [r9, r6]            @ the first pixel at an odd one: alone, then the pairs
        add     r10, r10, r8
        and     r6, r12, r10, lsr #19
        strh    r7, [r11], #2
        and     r7, r10, #0xFC00
        add     r6, r6, r7, lsr #9
        subs    lr, lr, #1
        beq     .Lp_advance\tag
.Lp_even\tag:
        @ lr = n, 1..16 pixels from a word boundary: n / 2 words, as n / 4 STMs of two and, when n / 2 is odd,
        @ one word store after them; the table below holds each n's way in, relative to the PC that reads it.
        ldr     r7, [pc, lr, lsl #2]    @ the table's entry n (its first, n = 1, lies three words on)
        movs    lr, lr, lsr #1          @ carry: one pixel after the words, which nothing below changes
        add     pc, pc, r7
.Lp_to\tag:
        .word   .Lp_e0\tag - .Lp_to\tag - 4, .Lp_o0\tag - .Lp_to\tag - 4, .Lp_o0\tag - .Lp_to\tag - 4
        .word   .Lp_e1\tag - .Lp_to\tag - 4, .Lp_e1\tag - .Lp_to\tag - 4, .Lp_o1\tag - .Lp_to\tag - 4
        .word   .Lp_o1\tag - .Lp_to\tag - 4, .Lp_e2\tag - .Lp_to\tag - 4, .Lp_e2\tag - .Lp_to\tag - 4
        .word   .Lp_o2\tag - .Lp_to\tag - 4, .Lp_o2\tag - .Lp_to\tag - 4, .Lp_e3\tag - .Lp_to\tag - 4
        .word   .Lp_e3\tag - .Lp_to\tag - 4, .Lp_o3\tag - .Lp_to\tag - 4, .Lp_o3\tag - .Lp_to\tag - 4
        .word   .Lp_e4\tag - .Lp_to\tag - 4
@ An odd number of words: one alone, or the STMs of two and one of three.
.Lp_o3\tag:
        ENV_QUAD
.Lp_o2\tag:
        ENV_QUAD
.Lp_o1\tag:
        ENV_SIX P_SPARE + 8 * \exact
        ldrcsh  r7, [r9, r6]
        PACKED_NEXT \row, 1, \exact
        b       .Lp_half\tag
.Lp_o0\tag:
        ENV_PAIR
        ldrcsh  r7, [r9, r6]
        PACKED_NEXT \row, 1, \exact
        b       .Lp_half\tag
@ An even number of words: the STMs alone.
.Lp_e4\tag:
        ENV_QUAD
.Lp_e3\tag:
        ENV_QUAD
.Lp_e2\tag:
        ENV_QUAD
.Lp_e1\tag:
        ENV_QUAD
.Lp_e0\tag:
        ldrcsh  r7, [r9, r6]
        PACKED_NEXT \row, 1, \exact
        b       .Lp_half\tag
.Lp_advance\tag:
        PACKED_NEXT \row, 0, \exact
.Lp_half\tag:
        ldr     r9, [sp, #P_WALK + 8 * \exact]
        ldr     r8, [r9, #NEXT_END]
        cmp     r5, r8
        addeq   sp, sp, #32 + 8 * \exact
        ldmeqib sp, {r4-r6, r10, r11, pc}         @ out of the face's frame (F_SIZE)
        mov     r5, r8                  @ the lower half: the long edge runs on, the short one is new
.if \exact
        add     r6, r9, #SECOND_EXACT
        ldmia   r6, {r10, r11}          @ its remainder step and height
.endif
        add     r9, r9, #SECOND
        ldmia   r9, {r2, r3, r6-r9}     @ x, u, v and their steps
        add     r3, r3, r6, lsl #16
        add     r8, r8, r9, lsl #16
.if \exact
        sub     r2, r2, r11, lsl #16    @ e = -height above x
.if 1 - \inside
        add     r2, r2, #0x8000         @ x biased by 2^15, as in the free packed rows
.endif
        add     r7, r7, r10, lsl #16    @ Q
        mov     r6, #1
        sub     r6, r6, r11, lsl #16    @ H
        str     r6, [sp, #20]
.endif
        str     r7, [sp, #8]
        str     r8, [sp, #12]
.if \inside * \exact * (1 - \wide)
        ldr     r9, [sp, #P_TABLE + 8]  @ the texture again
.endif
        b       \row

@ More than 16 pixels: all but the last 16 in a loop, then the straight-line code.
.Lp_long\tag:
        ENV_LONG .Lp_long_px\tag, .Lp_align\tag
@ One pixel (d = 1): the step is then the whole difference, r being 65536, so the pixel takes the right
@ edge's values.
.Lp_one\tag:
.if \inside == 0
        cmp     \xl, #WIDTH
        bhs     .Lp_advance\tag         @ off the screen, left of it too (unsigned)
.endif
.if \exact * \inside
        add     r11, r4, \xl, lsr #15   @ the pixel (xl may be r6 or r7)
.else
        add     r11, r4, \xl, lsl #1    @ the pixel (xl may be r6 or r7)
.endif
.if \wide
        @ Values 2^15 or more apart: the step's product wraps, so the pixel takes left + sext16(right - left)
        @ for u and v, clamped to the texture as the C++ rule clamps.
        mov     r9, \R, lsl #16
        sub     r9, r9, \L, lsl #16     @ sext16(right u - left u) * 2^16
        mov     r10, \L, lsl #16
        mov     r10, r10, lsr #16
        add     r10, r10, r9, asr #16   @ u
        mov     r9, \R, lsr #16
        sub     r9, r9, \L, lsr #16
        mov     r9, r9, lsl #16
        mov     r8, \L, lsr #16
        add     r8, r8, r9, asr #16     @ v
        movs    r10, r10, asr #10
        movmi   r10, #0
        cmp     r10, #63
        movgt   r10, #63
        movs    r8, r8, asr #10
        movmi   r8, #0
        cmp     r8, #63
        movgt   r8, #63
        add     r6, r10, r8, lsl #6
        mov     r6, r6, lsl #1
        ldr     r9, [sp, #P_TABLE + 8 * \exact]
        ldrh    r7, [r9, r6]
.else
        and     r6, r12, \R, lsr #19
        and     r7, \R, #0xFC00
.if 1 - \inside * \exact
        ldr     r9, [sp, #P_TABLE + 8 * \exact]
.endif
        add     r6, r6, r7, lsr #9
        ldrh    r7, [r9, r6]
.endif
        PACKED_NEXT \row, 2, \exact
        b       .Lp_half\tag
.if \inside == 0
@ The span starts left of the screen: c that many pixels on.
.Lp_clip\tag:
        mla     r10, r8, \xr, r10
        b       .Lp_clipped\tag
.endif
.endm

@ The packed row loop at \row, each row's span written out twice as in ENV_ROWS. Which edge is on the left
@ stays the same over most rows of a face, so each span goes on to a row start that expects it again
@ (\row for the long edge on the left, \short_row for the short one) and crosses over when it is not.
.macro  ENV_PROWS row, short_row, long_left, short_left, left, right, inside, exact=0, wide=0
\row:
.if \exact
        mov     r6, r0, lsl #16
        mov     r7, r2, lsl #16
.if 1 - \inside
        eor     r6, r6, #0x80000000     @ x * 2^16 without its bias of 2^15
        eor     r7, r7, #0x80000000
.endif
.else
        mov     r6, r0, asr #8
        mov     r7, r2, asr #8
.endif
        subs    r8, r7, r6
        beq     .Lp_advance\left
        rsblt   r8, r8, #0
        blt     \short_left
\long_left:
        ENV_PSPAN r6, r7, r1, r3, \left, \row, \inside, \exact, \wide
\short_row:
.if \exact
        mov     r6, r0, lsl #16
        mov     r7, r2, lsl #16
.if 1 - \inside
        eor     r6, r6, #0x80000000     @ x * 2^16 without its bias of 2^15
        eor     r7, r7, #0x80000000
.endif
.else
        mov     r6, r0, asr #8
        mov     r7, r2, asr #8
.endif
        subs    r8, r6, r7
        beq     .Lp_advance\right
        rsblt   r8, r8, #0
        blt     \long_left
\short_left:
        ENV_PSPAN r7, r6, r3, r1, \right, \short_row, \inside, \exact, \wide
.endm

        ENV_PROWS .Lp_row_free, .Lp_free_short_row, .Lp_free_long_left, .Lp_free_short_left, FL, FS, 0
        ENV_PROWS .Lp_row_inside, .Lp_inside_short_row, .Lp_inside_long_left, .Lp_inside_short_left, IL, IS, 1
        ENV_PROWS .Lp_row_wide, .Lp_wide_short_row, .Lp_wide_long_left, .Lp_wide_short_left, WL, WS, 1, 0, 1
        .size   pocket3d_face_env64, . - pocket3d_face_env64

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_face_env64_exact(RowWalk* walk, const uint16_t* corner)
@ The watertight walk's set-up of an environment face (the twin of face_env64_exact_reference): the corners as
@ pocket3d_face_env64 takes them, each edge's x step as floor(dx / dy) with its remainder step and height,
@ u and v as the default walk steps them, then pocket3d_rows_env64_exact's loop. A face with an edge of 2048
@ rows or more, or corners 2^15 pixels or more apart in x, or one that enters its rows too far down a steep
@ edge (EXACT_ENTER), is set up by pocket3d_face_env64_exact_far in C++ instead, from the corner indices in the
@ frame (F_CORNERS). pocket3d_sorted_env64_exact* enter at .Lxf_entry in their own frame, without a call.

@ The watertight steps of the edge from corner (pu, cu, yu) down to (pl, cl, yl): u and v into the block at
@ off + 4 and off + 8, as ENV_STEPS; x's quotient floor(dx / dy) at off, its remainder step and the height at
@ roff. With r = 65536 / dy rounded down and |dx| < 2^15, (dx * r) >> 16 lies within one of the quotient
@ (below it for dx >= 0, above it for dx < 0), so one correction either way makes it exact.
.macro  EXACT_ENV_STEPS pu, cu, pl, cl, yu, yl, off, roff
        sub     r10, \yl, \yu           @ dy, at least 1
        cmp     r10, #2048
        bhs     .Lxf_far
        ldr     r6, [r12, #RECIP]
        ldr     r11, [\cl]
        ldr     lr, [\cu]
        ldr     r6, [r6, r10, lsl #2]   @ r = 65536 / dy
        sub     r11, r11, lr
        mov     r6, r6, lsl #8          @ (r * (d << 8)) is (r << 8) * d modulo 2^32
        mul     lr, r6, r11
        ldr     r11, [\cl, #4]
        mov     lr, lr, asr #16
        str     lr, [r12, #\off + 4]    @ step u
        ldr     lr, [\cu, #4]
        sub     r11, r11, lr
        mul     lr, r6, r11
        ldr     r11, [\pl]
        mov     lr, lr, asr #16
        str     lr, [r12, #\off + 8]    @ step v
        ldr     lr, [\pu]
        mov     r6, r6, lsr #8
        subs    r11, r11, lr            @ dx
        bvs     .Lxf_far
        add     lr, r11, #32768         @ dx within -2^15..2^15-1
        cmp     lr, #65536
        bhs     .Lxf_far
        mul     lr, r11, r6
        mov     lr, lr, asr #16         @ q, the quotient or one off
        mul     r6, lr, r10
        subs    r11, r11, r6            @ dx - q * dy: -dy .. 2 dy - 1
        submi   lr, lr, #1
        addmi   r11, r11, r10
        cmp     r11, r10
        addge   lr, lr, #1
        subge   r11, r11, r10
        str     lr, [r12, #\off]
        str     r11, [r12, #\roff]     @ the remainder step
        str     r10, [r12, #\roff + 4] @ the height
.endm

@ The edge whose start lies in the block at \at (x, then \vals carried values) and whose steps lie at \q (the
@ quotient, then the carried values'), its remainder step and height at \roff, entered r8 rows (not 0): x
@ moves by r8 quotients and floor(S / height) pixels more, S = r8 * remainder step, and e (at \eoff) is
@ S mod height - height, as WatertightEdges::advance has it; the values move by r8 steps. S below 2^16 takes
@ the quotient from the reciprocal with one correction (S * r fits 32 bits); a larger one goes to \far.
.macro  EXACT_ENTER at, q, roff, eoff, vals, far
        ldr     r10, [r12, #\roff]
        ldr     r11, [r12, #\roff + 4]
        mul     lr, r10, r8             @ S: below 2^22, the height and r8 being below 2^11
        cmp     lr, #65536
        bhs     \far
        ldr     r6, [r12, #RECIP]
        ldr     r6, [r6, r11, lsl #2]   @ 65536 / height
        mul     r10, lr, r6
        mov     r10, r10, lsr #16       @ floor(S / height) or one less
        mul     r6, r10, r11
        sub     lr, lr, r6
        cmp     lr, r11
        addhs   r10, r10, #1
        subhs   lr, lr, r11
        sub     lr, lr, r11
        str     lr, [r12, #\eoff]
        ldr     r6, [r12, #\q]
        ldr     lr, [r12, #\at]
        mla     lr, r6, r8, lr
        add     lr, lr, r10
        str     lr, [r12, #\at]
.if \vals >= 1
        ldr     r6, [r12, #\q + 4]
        ldr     lr, [r12, #\at + 4]
        mla     lr, r6, r8, lr
        str     lr, [r12, #\at + 4]
.endif
.if \vals >= 2
        ldr     r6, [r12, #\q + 8]
        ldr     lr, [r12, #\at + 8]
        mla     lr, r6, r8, lr
        str     lr, [r12, #\at + 8]
.endif
.endm

@ Both edges from their origins (the top corner's row r7, the short edge's r8) to the first row (walk->row, a
@ row number here), and each edge's e: -height when it enters no rows, as mostly. r6, r8, r10, r11 and
@ lr change. An edge that enters rows goes to EXACT_ENTERS_OUT's code (\tag), placed after a branch, and back.
.macro  EXACT_ENTERS tag
        ldr     r6, [r12, #ROW]
        ldr     r10, [r12, #EXACT + 20]
        ldr     r11, [r12, #EXACT + 12]
        subs    r8, r6, r8
        rsb     r10, r10, #0
        str     r10, [r12, #EXACT + 4]
        bne     .Lxe_short\tag
        subs    r8, r6, r7
        rsbeq   r11, r11, #0
        streq   r11, [r12, #EXACT]
        bne     .Lxe_long\tag
.Lxe_entered\tag:
.endm

@ The long edge enters rows whenever the short one does (its top corner lies higher), and EXACT_ENTER with no
@ rows gives what the plain path does, so the short edge's entry goes straight on to the long one's.
.macro  EXACT_ENTERS_OUT la, lq, sa, sq, vals, far, tag
.Lxe_short\tag:
        EXACT_ENTER \sa, \sq, EXACT+16, EXACT+4, \vals, \far
        ldr     r6, [r12, #ROW]
        sub     r8, r6, r7
.Lxe_long\tag:
        EXACT_ENTER \la, \lq, EXACT+8, EXACT, \vals, \far
        b       .Lxe_entered\tag
.endm

@ A corner's x, u and v (P pointer p, C pointer c) as an edge start into the block at off.
.macro  EXACT_ENV_START p, c, off
        ldr     r10, [\p]
        ldr     r11, [\c]
        ldr     lr, [\c, #4]
        mov     r11, r11, lsl #8
        mov     lr, lr, lsl #8
        add     r6, r12, #\off
        stmia   r6, {r10, r11, lr}
.endm

        .global pocket3d_face_env64_exact
        .type   pocket3d_face_env64_exact, %function
        .align  2
pocket3d_face_env64_exact:
        FACE_FRAME .Lxf_return          @ as pocket3d_rows_env64_exact, whose loop this ends in
        str     r1, [sp, #F_CORNERS]
        CORNER_YS
        b       .Lxf_entry
.Lxf_return:
        FACE_UNFRAME
.Lxf_entry:
        SORTED_CORNERS 1
        @ top: P r3, C r1, y r7; middle: r2, r0, r8; bottom: r4, r5, r9
        HALF_ROWS r7, r8
        bge     .Lxf_lower_only
        str     r10, [r12, #ROW]        @ rows for now, pointers below
        str     r11, [r12, #END]
        EXACT_ENV_STEPS r3, r1, r4, r5, r7, r9, 0, EXACT+8        @ long: top -> bottom
        EXACT_ENV_STEPS r3, r1, r2, r0, r7, r8, 12, EXACT+16      @ short: top -> middle
        EXACT_ENV_START r3, r1, 24      @ both edges start at the top corner
        add     r6, r12, #36
        stmia   r6, {r10, r11, lr}
        @ the lower half follows when my < min(by, 239) (its first row is my itself)
        cmp     r9, #239
        movlt   r6, r9
        movge   r6, #239
        cmp     r8, r6
        ldrge   r6, [r12, #END]         @ none: next_end = end
        ldr     lr, [r12, #FRAME]
        add     r6, r6, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        movge   r8, r7                  @ the short edge from the top corner too
        bge     .Lxf_rows
        EXACT_ENV_STEPS r2, r0, r4, r5, r8, r9, SECOND+12, SECOND_EXACT
        EXACT_ENV_START r2, r0, SECOND  @ the middle corner as an edge start
        mov     r8, r7
.Lxf_rows:
        EXACT_ENTERS E
        @ A face of pocket3d_face_env64's inside class (at most 63 rows, the other corners within 63 pixels of
        @ the top one, whose x lies within 64..256, u and v within 2..253 and 63 of the top corner's) needs no
        @ clamp, as shown there, and no clipping: every exact x lies between two corners' x, so within 1..319.
        @ Its rows take the packed loop below (LO).
        sub     r6, r9, r7
        cmp     r6, #64
        ldrlo   r10, [r3]
        ldrlo   r11, [r2]
        ldrlo   lr, [r4]                @ the loads ahead of their use: no interlock
        sublo   r8, r10, #64
        sublo   r11, r11, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        sublo   r11, lr, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        NEAR_VALUES 0
        NEAR_VALUES 4
        bhs     .Lxf_not_near
        cmp     r8, #193
        movlo   r9, #0                  @ the class for the packed rows, as in pocket3d_face_env64
        blo     .Lxf_packed
        add     r6, r8, #16384          @ else the free class (clipped), its top corner's x within 64 - 2^14 .. 63 + 2^14
        cmp     r6, #32768
        movlo   r9, #2
        blo     .Lxf_packed
.Lxf_not_near:
        WIDE_CLASS
        movlo   r9, #1
        blo     .Lxf_packed
        ldr     lr, [r12, #FRAME]
        ldr     r0, [r12, #ROW]
        ldr     r1, [r12, #END]
        add     r0, r0, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        add     r1, r1, #1
        add     r1, r1, r1, lsl #2
        add     r1, lr, r1, lsl #7
        str     r0, [r12, #ROW]
        str     r1, [r12, #END]
        add     r6, r12, #24
        ldmia   r6, {r0-r5}
        b       .Lex_row

@ The upper half shows no row: the lower half alone, rows max(my, -1) .. min(by, 239).
.Lxf_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        ldr     lr, [r12, #FRAME]
        add     r6, r11, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        EXACT_ENV_STEPS r3, r1, r4, r5, r7, r9, 0, EXACT+8        @ long: top -> bottom
        EXACT_ENV_STEPS r2, r0, r4, r5, r8, r9, 12, EXACT+16      @ short: middle -> bottom
        EXACT_ENV_START r3, r1, 24
        EXACT_ENV_START r2, r0, 36
        b       .Lxf_rows

.Lxf_far:
        mov     r0, r12
        ldr     r1, [sp, #F_CORNERS]
        bl      pocket3d_face_env64_exact_far
        ldmib   sp, {r4-r6, r10, r11, pc}
        EXACT_ENTERS_OUT 24, 0, 36, 12, 2, .Lxf_far, E

@ The packed rows of an inside face. Each edge's x with its e above it, W = e * 2^16 + x (e = remainder - height
@ within -63..-1, x within 1..319): adding Q = remainder step * 2^16 + quotient gives (e + step) * 2^16 + x +
@ quotient, whose sign is that of e + step (x + quotient >= 0, being at most a pixel left of the next row's x),
@ so when it is not negative, H = 1 - height * 2^16 carries the pixel and takes the height off e. u and v in one
@ word as in pocket3d_face_env64's packed rows. The faces of its free class (the top corner's x outside 64..256,
@ so the rows are clipped; within 64 - 2^14 .. 63 + 2^14 here) keep x + 2^15 in W's low half instead, which
@ stays within 0..2^16-1, and each row start takes the bias off. The stack: Q, uv step of the long edge, then of
@ the short one, H of each, the texture, the reciprocal table, the walk, the class; then the frame (F_SIZE).
@ The inside class's rows keep the texture in r9 throughout (their spans take u's difference in the register of
@ the right edge's x, which they need no more), so no row reloads it.
.Lxf_packed:
        sub     sp, sp, #40
        str     r9, [sp, #36]
        add     r10, r12, #EXACT + 8
        ldmia   r10, {r6-r9}            @ remainder step and height of the long edge, then the short one's
        ldmia   r12, {r0-r5}            @ steps: long x, u, v, short x, u, v
        add     r0, r0, r6, lsl #16
        add     r1, r1, r2, lsl #16
        add     r3, r3, r8, lsl #16
        add     r4, r4, r5, lsl #16
        mov     r10, #1
        sub     r2, r10, r7, lsl #16
        sub     r5, r10, r9, lsl #16
        stmia   sp, {r0, r1, r3, r4}
        str     r2, [sp, #16]
        str     r5, [sp, #20]
        ldr     r10, [r12, #TABLE]
        ldr     r11, [r12, #RECIP]
        str     r12, [sp, #32]
        str     r10, [sp, #24]
        str     r11, [sp, #28]
        add     r10, r12, #EXACT
        ldmia   r10, {r7, r9}           @ e of each edge
        add     r10, r12, #24
        ldmia   r10, {r0-r5}            @ long x, u, v, short x, u, v
        add     r0, r0, r7, lsl #16     @ W = e * 2^16 + x
        add     r1, r1, r2, lsl #16
        add     r2, r3, r9, lsl #16
        add     r3, r4, r5, lsl #16
        ldr     lr, [r12, #FRAME]
        ldr     r4, [r12, #ROW]
        ldr     r5, [r12, #END]
        add     r4, r4, #1
        add     r4, r4, r4, lsl #2
        add     r4, lr, r4, lsl #7
        add     r5, r5, #1
        add     r5, r5, r5, lsl #2
        add     r5, lr, r5, lsl #7
        mov     r12, #0x1F80
        ldr     r6, [sp, #36]
        ldr     r9, [sp, #24]           @ the texture, which the inside class's rows keep in r9
        cmp     r6, #1
        blo     .Lxp_row_inside
        beq     .Lxp_row_wide
        add     r0, r0, #0x8000         @ the free class: x biased by 2^15 (below)
        add     r2, r2, #0x8000
        b       .Lxp_row_free

        ENV_PROWS .Lxp_row_inside, .Lxp_inside_short_row, .Lxp_inside_long_left, .Lxp_inside_short_left, XIL, XIS, 1, 1
        ENV_PROWS .Lxp_row_wide, .Lxp_wide_short_row, .Lxp_wide_long_left, .Lxp_wide_short_left, XWL, XWS, 1, 1, 1
        ENV_PROWS .Lxp_row_free, .Lxp_free_short_row, .Lxp_free_long_left, .Lxp_free_short_left, XFL, XFS, 0, 1
        .size   pocket3d_face_env64_exact, . - pocket3d_face_env64_exact

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_face_gouraud_exact(RowWalk* walk, const uint16_t* corner)
@ void pocket3d_face_flat_exact(RowWalk* walk, const uint16_t* corner)
@ The watertight walk's set-up of a Gouraud or flat face (twins of face_gouraud_exact_reference and
@ face_flat_exact_reference), as pocket3d_face_env64_exact does it: corner pointers top r3, middle r2, bottom
@ r4 with their y in r7, r8, r9; the faces it leaves go to pocket3d_face_*_exact_far. The Gouraud faces end in
@ pocket3d_rows_gouraud_exact's loop, the flat ones in pocket3d_rows_flat_exact (walk->colour set by the caller).

@ The corners at the three indices at r1 into walk->points, their y in r8, r7, r9, in y order: P in r2, r3, r4
@ (SORTED_CORNERS). r6 and r10 change.
.macro  EXACT_CORNERS
        SORTED_CORNERS 0
.endm

@ dy = yl - yu into r10 and r = 65536 / dy into r6; an edge of 2048 rows or more to \far.
.macro  EXACT_RECIP yu, yl, far
        sub     r10, \yl, \yu
        cmp     r10, #2048
        bhs     \far
        ldr     r6, [r12, #RECIP]
        ldr     r6, [r6, r10, lsl #2]
.endm

@ The shade step of the edge from point pu down to pl into the block at off: (r * (d << 8)) >> 16, the
@ product taken as (r * d) << 8 modulo 2^32. r6 (r) and r10 stay.
.macro  EXACT_SHADE pu, pl, off
        ldrh    r11, [\pl, #8]
        ldrh    lr, [\pu, #8]
        sub     r11, r11, lr
        mul     lr, r6, r11
        mov     lr, lr, lsl #8
        mov     lr, lr, asr #16
        str     lr, [r12, #\off]
.endm

@ The x of that edge as EXACT_ENV_STEPS takes it: the quotient at off, the remainder step and the height at
@ roff; corners 2^15 pixels or more apart to \far. r6 changes.
.macro  EXACT_X pu, pl, off, roff, far
        ldr     r11, [\pl]
        ldr     lr, [\pu]
        subs    r11, r11, lr            @ dx
        bvs     \far
        add     lr, r11, #32768         @ dx within -2^15..2^15-1
        cmp     lr, #65536
        bhs     \far
        mul     lr, r11, r6
        mov     lr, lr, asr #16         @ q, the quotient or one off
        mul     r6, lr, r10
        subs    r11, r11, r6            @ dx - q * dy: -dy .. 2 dy - 1
        submi   lr, lr, #1
        addmi   r11, r11, r10
        cmp     r11, r10
        addge   lr, lr, #1
        subge   r11, r11, r10
        str     lr, [r12, #\off]
        str     r11, [r12, #\roff]
        str     r10, [r12, #\roff + 4]
.endm

@ A Gouraud corner (point p) as an edge start into the block at off: x, shade << 8.
.macro  EXACT_SHADE_START p, off
        ldr     r10, [\p]
        ldrh    r11, [\p, #8]
        mov     r11, r11, lsl #8
        str     r10, [r12, #\off]
        str     r11, [r12, #\off + 4]
.endm

@ next_end: the frame row of the lower half's end, min(by, 239) + 1, when my lies above it; else end (flags ge
@ then). r6 and lr change.
.macro  EXACT_NEXT_END
        cmp     r9, #239
        movlt   r6, r9
        movge   r6, #239
        cmp     r8, r6
        ldrge   r6, [r12, #END]         @ none: next_end = end
        ldr     lr, [r12, #FRAME]
        add     r6, r6, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
.endm

@ The first and end rows as frame rows: the first into r4, the end into the block; r1 and lr change.
.macro  EXACT_ROWS
        ldr     lr, [r12, #FRAME]
        ldr     r4, [r12, #ROW]
        ldr     r1, [r12, #END]
        add     r4, r4, #1
        add     r4, r4, r4, lsl #2
        add     r4, lr, r4, lsl #7
        add     r1, r1, #1
        add     r1, r1, r1, lsl #2
        add     r1, lr, r1, lsl #7
        str     r4, [r12, #ROW]
        str     r1, [r12, #END]
.endm

        .global pocket3d_face_gouraud_exact
        .type   pocket3d_face_gouraud_exact, %function
        .align  2
pocket3d_face_gouraud_exact:
        FACE_FRAME .Lgxf_return         @ as pocket3d_rows_gouraud_exact, whose loop this ends in
        str     r1, [sp, #F_CORNERS]
        CORNER_YS
        b       .Lgxf_entry
.Lgxf_return:
        FACE_UNFRAME
.Lgxf_entry:
        EXACT_CORNERS
        HALF_ROWS r7, r8
        bge     .Lgxf_lower_only
        str     r10, [r12, #ROW]        @ rows for now, pointers below
        str     r11, [r12, #END]
        EXACT_RECIP r7, r9, .Lgxf_far   @ long: top -> bottom
        EXACT_SHADE r3, r4, 4
        EXACT_X r3, r4, 0, EXACT+8, .Lgxf_far
        EXACT_RECIP r7, r8, .Lgxf_far   @ short: top -> middle
        EXACT_SHADE r3, r2, 12
        EXACT_X r3, r2, 8, EXACT+16, .Lgxf_far
        EXACT_SHADE_START r3, 16        @ both edges start at the top corner
        str     r10, [r12, #24]
        str     r11, [r12, #28]
        EXACT_NEXT_END                  @ the lower half follows when my < min(by, 239)
        movge   r8, r7                  @ the short edge from the top corner too
        bge     .Lgxf_rows
        EXACT_RECIP r8, r9, .Lgxf_far
        EXACT_SHADE r2, r4, SECOND+12
        EXACT_X r2, r4, SECOND+8, SECOND_EXACT, .Lgxf_far
        EXACT_SHADE_START r2, SECOND    @ the middle corner as an edge start
        mov     r8, r7
.Lgxf_rows:
        EXACT_ENTERS G
        @ A face of pocket3d_face_gouraud's inside class (GOURAUD_CLASS 2) needs no clamp, as shown there, and no
        @ clipping: every exact x lies between two corners' x, so within 1..319. LO when it is one.
        sub     r0, r9, r7
        cmp     r0, #64
        ldrlo   r10, [r3]               @ the loads ahead of their use: no interlock (r0, r8 and lr are free)
        ldrlo   r11, [r2]
        ldrlo   lr, [r4]
        ldrloh  r0, [r3, #8]
        ldrloh  r8, [r2, #8]
        sublo   r11, r11, r10
        addlo   r11, r11, #63
        cmplo   r11, #127
        sublo   r11, lr, r10
        ldrloh  lr, [r4, #8]
        addlo   r11, r11, #63
        cmplo   r11, #127
        sublo   r0, r0, #2
        cmplo   r0, #252
        sublo   r8, r8, #2
        cmplo   r8, #252
        sublo   lr, lr, #2
        cmplo   lr, #252
        sublo   r10, r10, #64
        cmplo   r10, #193
        movlo   r6, #1
        movhs   r6, #0
        EXACT_ROWS
        add     r0, r12, #16
        ldmia   r0, {r0-r3}
        mov     r5, #0x200
        sub     r5, r5, #2
        cmp     r6, #0
        bne     .Lgx_row_inside
        b       .Lgx_row

.Lgxf_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        ldr     lr, [r12, #FRAME]
        add     r6, r11, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        EXACT_RECIP r7, r9, .Lgxf_far   @ long: top -> bottom
        EXACT_SHADE r3, r4, 4
        EXACT_X r3, r4, 0, EXACT+8, .Lgxf_far
        EXACT_RECIP r8, r9, .Lgxf_far   @ short: middle -> bottom
        EXACT_SHADE r2, r4, 12
        EXACT_X r2, r4, 8, EXACT+16, .Lgxf_far
        EXACT_SHADE_START r3, 16
        EXACT_SHADE_START r2, 24
        b       .Lgxf_rows

.Lgxf_far:
        mov     r0, r12
        ldr     r1, [sp, #F_CORNERS]
        bl      pocket3d_face_gouraud_exact_far
        ldmib   sp, {r4-r6, r10, r11, pc}
        EXACT_ENTERS_OUT 16, 0, 24, 8, 1, .Lgxf_far, G
        .size   pocket3d_face_gouraud_exact, . - pocket3d_face_gouraud_exact

        .global pocket3d_face_flat_exact
        .type   pocket3d_face_flat_exact, %function
        .align  2
pocket3d_face_flat_exact:
        FACE_FRAME .Lfxf_return
        str     r1, [sp, #F_CORNERS]
        CORNER_YS
        b       .Lfxf_entry
.Lfxf_return:
        FACE_UNFRAME
.Lfxf_entry:
        EXACT_CORNERS
        HALF_ROWS r7, r8
        bge     .Lfxf_lower_only
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        EXACT_RECIP r7, r9, .Lfxf_far   @ long: top -> bottom
        EXACT_X r3, r4, 0, EXACT+8, .Lfxf_far
        EXACT_RECIP r7, r8, .Lfxf_far   @ short: top -> middle
        EXACT_X r3, r2, 4, EXACT+16, .Lfxf_far
        ldr     r10, [r3]               @ both edges start at the top corner
        str     r10, [r12, #8]
        str     r10, [r12, #12]
        EXACT_NEXT_END
        movge   r8, r7
        bge     .Lfxf_rows
        EXACT_RECIP r8, r9, .Lfxf_far
        EXACT_X r2, r4, SECOND+4, SECOND_EXACT, .Lfxf_far
        ldr     r10, [r2]
        str     r10, [r12, #SECOND]
        mov     r8, r7
.Lfxf_rows:
        EXACT_ENTERS F
        EXACT_ROWS
        b       .Lfx_entry

.Lfxf_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        ldr     lr, [r12, #FRAME]
        add     r6, r11, #1
        add     r6, r6, r6, lsl #2
        add     r6, lr, r6, lsl #7
        str     r6, [r12, #NEXT_END]
        EXACT_RECIP r7, r9, .Lfxf_far
        EXACT_X r3, r4, 0, EXACT+8, .Lfxf_far
        EXACT_RECIP r8, r9, .Lfxf_far
        EXACT_X r2, r4, 4, EXACT+16, .Lfxf_far
        ldr     r10, [r3]
        ldr     r11, [r2]
        str     r10, [r12, #8]
        str     r11, [r12, #12]
        b       .Lfxf_rows

.Lfxf_far:
        mov     r0, r12
        ldr     r1, [sp, #F_CORNERS]
        bl      pocket3d_face_flat_exact_far
        ldmib   sp, {r4-r6, r10, r11, pc}
        EXACT_ENTERS_OUT 8, 0, 12, 4, 0, .Lfxf_far, F
        .size   pocket3d_face_flat_exact, . - pocket3d_face_flat_exact

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_sorted_gouraud(const FaceLoop* loop), void pocket3d_sorted_env64(const FaceLoop* loop), and
@ their _near forms for faces whose corners all lie within -2^14..2^14-1 (transform_model says), without the range test.
@ The painter's face loop for these methods: faces in the given order, those numbered count or more skipped;
@ a face is drawn when its corners run clockwise on the screen and one of them lies within the guard band
@ (x -8..328, y -8..248). Clockwise: the 32-bit cross product when all six coordinates are within
@ -2^14..2^14-1 (products within 2^30: the difference cannot overflow, so a signed compare gives its
@ sign), else pocket3d_clockwise_far. Loop: r4 the order, r5 its end, r6 count, r10 the corner indices,
@ r11 the screen points; the stack the set-ups' frame (F_SIZE), their exits coming back into the loop.

@ The corners' x, y into r0, r8 / r2, r7 / r3, r9 from the indices at r1: the y where the set-ups take them.
.macro  LOAD_CORNERS
        ldrh    r0, [r1]
        ldrh    r2, [r1, #2]
        ldrh    r3, [r1, #4]
        add     r0, r0, r0, lsl #1
        add     r2, r2, r2, lsl #1
        add     r3, r3, r3, lsl #1
        add     r0, r11, r0, lsl #2
        add     r2, r11, r2, lsl #2
        add     r3, r11, r3, lsl #2
        ldr     r8, [r0, #4]
        ldr     r0, [r0]
        ldr     r7, [r2, #4]
        ldr     r2, [r2]
        ldr     r9, [r3, #4]
        ldr     r3, [r3]
.endm

@ One corner within the guard band: on to the drawing.
.macro  GUARD x, y, to
        add     r12, \x, #8
        cmp     r12, #336
        addls   r12, \y, #8
        cmpls   r12, #256
        bls     \to
.endm

@ With \near 1 the faces' corners are known to lie within -2^14..2^14-1, so no range test. With \flat 1 each face
@ that runs clockwise gets its shade in its record (FaceLoop.shades, faces) and a drawn one its colour in the
@ walk (FaceLoop.ramp), as the C++ flat loop does: after the frame the face's number, then shades, faces, ramp.
@ A drawn face goes to \face, a set-up's entry, with r12 the walk, r1 the corner indices, their y in r8, r7, r9
@ and r4 in the frame.
        .equ S_FACE, F_SIZE
        .equ S_SHADES, F_SIZE + 4
        .equ S_RAMP, F_SIZE + 12
.macro  SORTED_FACES name, face, tag, near, flat=0
        .global \name
        .type   \name, %function
        .align  2
\name:
        stmfd   sp!, {r4-r11, lr}
.if \flat
        sub     sp, sp, #F_SIZE + 16    @ 88 bytes in all: the stack stays 8-byte aligned
        add     r9, r0, #20
        ldmia   r9, {r9-r11}
        add     r12, sp, #S_SHADES
        stmia   r12, {r9-r11}
.else
        sub     sp, sp, #F_SIZE         @ 72 bytes in all: the stack stays 8-byte aligned
.endif
        ldr     r4, [r0]
        ldr     r6, [r0, #4]
        ldr     r10, [r0, #8]
        ldr     r11, [r0, #12]
        ldr     r9, [r0, #16]
        add     r5, r4, r6, lsl #1
        str     r9, [sp]                @ the walk
        adr     r12, .Lsf_next\tag
        add     lr, sp, #8
        stmia   lr, {r5, r6, r10, r11, r12}     @ what the set-up's exits reload, and where they go on
        cmp     r4, r5
        beq     .Lsf_done\tag
        ldrh    r1, [r4], #2
.Lsf_face\tag:                          @ r1 the face's number
        cmp     r1, r6
        bhs     .Lsf_next\tag
.if \flat
        str     r1, [sp, #S_FACE]
.endif
        add     r1, r1, r1, lsl #1
        add     r1, r10, r1, lsl #1     @ the face's corner indices
        str     r1, [sp, #F_CORNERS]
        LOAD_CORNERS
.if \near == 0
        add     r12, r0, #16384         @ all six within -2^14..2^14-1?
        add     lr, r8, #16384
        orr     r12, r12, lr
        add     lr, r2, #16384
        orr     r12, r12, lr
        add     lr, r7, #16384
        orr     r12, r12, lr
        add     lr, r3, #16384
        orr     r12, r12, lr
        add     lr, r9, #16384
        orr     r12, r12, lr
        cmp     r12, #32768
        bhs     .Lsf_far\tag
.endif
        sub     r12, r0, r2             @ (x0 - x1) * (y2 - y1) < (x2 - x1) * (y0 - y1)
        sub     lr, r9, r7
        mul     r1, r12, lr
        sub     r12, r3, r2
        sub     lr, r8, r7
        mul     r12, lr, r12
        cmp     r1, r12
        bge     .Lsf_next\tag
.Lsf_guard\tag:
.if \flat
        ldr     r12, [sp, #S_FACE]      @ f
        ldr     lr, [sp, #S_SHADES]
        add     r1, r12, r12, lsl #2
        add     r1, r12, r1, lsl #1     @ 11 f: the record lies 44 f bytes on
        mov     r12, r12, lsl #1
        ldrh    r12, [lr, r12]          @ the face's shade
        ldr     lr, [sp, #S_SHADES + 4]
        add     lr, lr, r1, lsl #2
        mov     r1, r12
        str     r1, [lr, #36]
.endif
        GUARD   r0, r8, .Lsf_draw\tag
        GUARD   r2, r7, .Lsf_draw\tag
        GUARD   r3, r9, .Lsf_draw\tag
        b       .Lsf_next\tag
.Lsf_draw\tag:
        ldr     r12, [sp]
.if \flat
        cmp     r1, #255                @ its colour: ramp[min(shade, 255)], in both halves
        movhi   r1, #255
        ldr     r0, [sp, #S_RAMP]
        mov     r1, r1, lsl #1
        ldrh    r1, [r0, r1]
        orr     r1, r1, r1, lsl #16
        str     r1, [r12, #COLOUR]
.endif
        ldr     r1, [sp, #F_CORNERS]
        str     r4, [sp, #4]
        b       \face                   @ which comes back to .Lsf_next, its five registers as they were
.Lsf_next\tag:
        cmp     r4, r5
        ldrneh  r1, [r4], #2            @ the next face's number, two instructions before its test
        bne     .Lsf_face\tag
.Lsf_done\tag:
.if \flat
        add     sp, sp, #F_SIZE + 16
.else
        add     sp, sp, #F_SIZE
.endif
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
.if \near == 0
.Lsf_far\tag:
        mov     r0, r1
        bl      pocket3d_clockwise_far
        cmp     r0, #0
        beq     .Lsf_next\tag
        ldr     r1, [sp, #F_CORNERS]
        LOAD_CORNERS
        b       .Lsf_guard\tag
.endif
        .size   \name, . - \name
.endm

        SORTED_FACES pocket3d_sorted_flat, .Lff_entry, f, 0, 1
        SORTED_FACES pocket3d_sorted_flat_near, .Lff_entry, fn, 1, 1
        SORTED_FACES pocket3d_sorted_flat_exact, .Lfxf_entry, fx, 0, 1
        SORTED_FACES pocket3d_sorted_flat_exact_near, .Lfxf_entry, fxn, 1, 1
        SORTED_FACES pocket3d_sorted_gouraud, .Lgf_entry, g, 0
        SORTED_FACES pocket3d_sorted_env64, .Lef_entry, e, 0
        SORTED_FACES pocket3d_sorted_gouraud_near, .Lgf_entry, gn, 1
        SORTED_FACES pocket3d_sorted_env64_near, .Lef_entry, en, 1
        SORTED_FACES pocket3d_sorted_gouraud_exact, .Lgxf_entry, gx, 0
        SORTED_FACES pocket3d_sorted_gouraud_exact_near, .Lgxf_entry, gxn, 1
        SORTED_FACES pocket3d_sorted_env64_exact, .Lxf_entry, ex, 0
        SORTED_FACES pocket3d_sorted_env64_exact_near, .Lxf_entry, exn, 1

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_flat(RowWalk* walk)
@ values: the two steps (long x, short x), then the two edges. One colour, stored a word at a time where it
@ can be; no reciprocal needed.
@ One flat row's span, the edges' whole x in r7 (xa) and r8 (xb), the frame row in r4, the colour (both halves)
@ in r6: words where it can, a halfword at either end; on to \next when the span shows nothing.
.macro  FLAT_SPAN next, tail, many
        subs    ip, r8, r7
        beq     \next
        movlt   ip, r7                  @ ip = max, r7 = min
        movlt   r7, r8
        movge   ip, r8
        cmp     ip, #WIDTH
        movgt   ip, #WIDTH              @ x_right
        bic     r7, r7, r7, asr #31     @ x_left
        subs    ip, ip, r7              @ n
        ble     \next
        add     r7, r4, r7, lsl #1      @ the span's first pixel
        tst     r7, #2                  @ a halfword first to reach a word boundary
        strneh  r6, [r7], #2
        subne   ip, ip, #1
        movs    r8, ip, lsr #1          @ whole words
        beq     \tail
        cmp     r8, #8
        bgt     \many
        rsb     r8, r8, #8
        add     pc, pc, r8, lsl #2      @ up to eight words straight on
        nop
        .rept   8
        str     r6, [r7], #4
        .endr
\tail:
        tst     ip, #1                  @ a halfword left over
        strneh  r6, [r7]
.endm

@ The span's words past eight, at \many, one a turn, then its tail.
.macro  FLAT_MANY many, tail
\many:
        str     r6, [r7], #4
        subs    r8, r8, #1
        bne     \many
        b       \tail
.endm

        .global pocket3d_rows_flat
        .type   pocket3d_rows_flat, %function
        .align  2
pocket3d_rows_flat:
        FACE_FRAME .Lf_return
        b       .Lf_entry
.Lf_return:
        FACE_UNFRAME
.Lf_entry:
        ldr     r4, [r12, #ROW]
        ldr     r5, [r12, #END]
        ldr     r6, [r12, #COLOUR]
        ldmia   r12, {r0-r3}            @ steps, then l.x and s.x
.Lf_row:
        mov     r7, r2, asr #8          @ xa
        mov     r8, r3, asr #8          @ xb
        add     r2, r2, r0
        add     r3, r3, r1
        FLAT_SPAN .Lf_next, .Lf_tail, .Lf_many
.Lf_next:
        add     r4, r4, #ROW_BYTES
        cmp     r4, r5
        bne     .Lf_row
        ldr     r12, [sp]
        ldr     r7, [r12, #NEXT_END]
        cmp     r5, r7
        ldmeqib sp, {r4-r6, r10, r11, pc}         @ out of the face's frame (F_SIZE)
        mov     r5, r7                  @ the lower half: the long edge runs on, the short one is new
        ldr     r3, [r12, #SECOND]
        ldr     r1, [r12, #SECOND+4]
        b       .Lf_row

        FLAT_MANY .Lf_many, .Lf_tail
        .size   pocket3d_rows_flat, . - pocket3d_rows_flat

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_face_flat(RowWalk* walk, const uint16_t* corner)
@ One face of the painter's flat method given by its corners' indices into walk->points: rasterize_triangle's
@ set-up as pocket3d_face_gouraud does it, each edge carrying x alone, then pocket3d_rows_flat on the block
@ (walk->colour set by the caller). The C++ set-up costs GCC 4.1.2 about 350 cycles a face.
        .global pocket3d_face_flat
        .type   pocket3d_face_flat, %function
        .align  2
pocket3d_face_flat:
        FACE_FRAME .Lff_return
        CORNER_YS
        b       .Lff_entry
.Lff_return:
        FACE_UNFRAME
.Lff_entry:
        FACE_CORNERS
        @ top s2 (r11, y r7), middle s1 (r10, y r8), bottom s3 (lr, y r9)
        ldr     r1, [r11]               @ top x
        ldr     r3, [r10]               @ middle x
        ldr     r5, [lr]                @ bottom x
        @ the halves' rows: upper max(ty, -1) .. min(my, 239), lower max(my, -1) .. min(by, 239)
        HALF_ROWS r7, r8
        bge     .Lff_lower_only
        sub     r0, r9, r7              @ the long edge top -> bottom: by > my > ty here
        EDGE_RECIP lr, r0, 21
        sub     r0, r5, r1
        mul     r0, lr, r0
        str     r11, [r12, #END]        @ the end row for now, made a pointer below
        mov     r0, r0, asr #16         @ the long step
        sub     r2, r8, r7              @ the short edge top -> middle
        EDGE_RECIP lr, r2, 22
        str     r10, [r12, #ROW]        @ the first row for now
        sub     r10, r10, r7            @ rows from the top corner to the first row
        sub     r2, r3, r1
        mul     r2, lr, r2
        mov     r1, r1, lsl #8          @ the top corner as an edge start
        mov     r2, r2, asr #16         @ the short step
        mla     r4, r0, r10, r1         @ both edges at the first row
        mla     r6, r2, r10, r1
        stmia   r12, {r0, r2, r4, r6}   @ the steps, then the edges
        @ the lower half follows when my < min(by, 239) (its first row is my itself)
        LOWER_HALF_END
        bge     .Lff_rows
        EDGE_RECIP r11, r10, 23
        sub     r0, r5, r3
        mul     r0, r11, r0
        mov     r3, r3, lsl #8
        mov     r0, r0, asr #16
        str     r3, [r12, #SECOND]      @ the middle corner as an edge start, then its step
        str     r0, [r12, #SECOND+4]
.Lff_rows:
        ldr     r0, [r12, #END]
        ldr     r4, [r12, #ROW]
        add     r0, r0, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        add     r4, r4, #1
        add     r4, r4, r4, lsl #2
        add     r4, lr, r4, lsl #7      @ the first row's frame row
        str     r0, [r12, #END]
        str     r4, [r12, #ROW]
        b       .Lf_entry

@ The upper half shows no row: the lower half alone, rows max(my, -1) .. min(by, 239).
.Lff_lower_only:
        HALF_ROWS r8, r9
        ldmgeib sp, {r4-r6, r10, r11, pc}         @ no rows at all
        str     r10, [r12, #ROW]
        str     r11, [r12, #END]
        sub     r0, r9, r7              @ the long edge top -> bottom, at the first row
        EDGE_RECIP lr, r0, 24
        sub     r0, r5, r1
        mul     r0, lr, r0
        mov     r1, r1, lsl #8
        mov     r0, r0, asr #16
        sub     lr, r10, r7             @ rows from the top corner
        mla     r4, r0, lr, r1
        sub     r2, r9, r8              @ the short edge middle -> bottom
        EDGE_RECIP lr, r2, 25
        sub     r2, r5, r3
        mul     r2, lr, r2
        mov     r3, r3, lsl #8
        mov     r2, r2, asr #16
        sub     lr, r10, r8             @ rows from the middle corner
        mla     r6, r2, lr, r3
        stmia   r12, {r0, r2, r4, r6}
        ldr     lr, [r12, #FRAME]
        add     r0, r11, #1
        add     r0, r0, r0, lsl #2
        add     r0, lr, r0, lsl #7
        str     r0, [r12, #NEXT_END]    @ one half: next_end = end
        b       .Lff_rows

        EDGE_RECIP_WIDE lr, r0, 21
        EDGE_RECIP_WIDE lr, r2, 22
        EDGE_RECIP_WIDE r11, r10, 23
        EDGE_RECIP_WIDE lr, r0, 24
        EDGE_RECIP_WIDE lr, r2, 25
        .size   pocket3d_face_flat, . - pocket3d_face_flat

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_rows_flat_exact(RowWalk* walk)
@ The twin of rows_flat_exact_reference: the flat rows by the watertight walk's block, x whole, each edge's e
@ and remainder step in registers (r9, r11 long; r10, lr short), the heights on the stack.
        .global pocket3d_rows_flat_exact
        .type   pocket3d_rows_flat_exact, %function
        .align  2
pocket3d_rows_flat_exact:
        FACE_FRAME .Lfx_return
        b       .Lfx_entry
.Lfx_return:
        FACE_UNFRAME
.Lfx_entry:
        sub     sp, sp, #8              @ [sp] the long edge's height, [sp, #4] the short one's
        ldr     r4, [r12, #ROW]
        ldr     r5, [r12, #END]
        ldr     r6, [r12, #COLOUR]
        add     r7, r12, #EXACT
        ldmia   r7, {r7-r11, lr}        @ e l, e s, remainder step l, height l, remainder step s, height s
        str     r10, [sp]
        str     lr, [sp, #4]
        mov     lr, r11
        mov     r11, r9
        mov     r9, r7
        mov     r10, r8
        ldmia   r12, {r0-r3}            @ quotients, then l.x and s.x, whole pixels
.Lfx_row:
        mov     r7, r2                  @ xa
        mov     r8, r3                  @ xb
        add     r2, r2, r0              @ both edges a row on: the quotient, and a pixel more on a carry
        adds    r9, r9, r11
        addpl   r2, r2, #1
        ldrpl   ip, [sp]
        subpl   r9, r9, ip
        add     r3, r3, r1
        adds    r10, r10, lr
        addpl   r3, r3, #1
        ldrpl   ip, [sp, #4]
        subpl   r10, r10, ip
        FLAT_SPAN .Lfx_next, .Lfx_tail, .Lfx_many   @ (its lt is xb < xa even when xb - xa overflows)
.Lfx_next:
        add     r4, r4, #ROW_BYTES
        cmp     r4, r5
        bne     .Lfx_row
        ldr     r12, [sp, #8]
        ldr     r7, [r12, #NEXT_END]
        cmp     r5, r7
        addeq   sp, sp, #8
        ldmeqib sp, {r4-r6, r10, r11, pc}         @ out of the face's frame (F_SIZE)
        mov     r5, r7                  @ the lower half: the long edge runs on, the short one is new
        ldr     r3, [r12, #SECOND]
        ldr     r1, [r12, #SECOND+4]
        ldr     lr, [r12, #SECOND_EXACT]
        ldr     r7, [r12, #SECOND_EXACT+4]
        str     r7, [sp, #4]
        rsb     r10, r7, #0             @ its e starts at -height
        b       .Lfx_row

        FLAT_MANY .Lfx_many, .Lfx_tail
        .size   pocket3d_rows_flat_exact, . - pocket3d_rows_flat_exact

@ ---------------------------------------------------------------------------------------------------------
@ void pocket3d_clear_depth(uint32_t* p, uint32_t* end)
@ The depth buffer's clear (the twin of clear_depth_reference): every word all ones, eight words a store, two
@ stores a loop turn. end - p a positive multiple of 8.
        .global pocket3d_clear_depth
        .type   pocket3d_clear_depth, %function
        .align  2
pocket3d_clear_depth:
        stmfd   sp!, {r4-r8}
        mvn     r2, #0
        mvn     r3, #0
        mvn     r4, #0
        mvn     r5, #0
        mvn     r6, #0
        mvn     r7, #0
        mvn     r8, #0
        mvn     r12, #0
1:      stmia   r0!, {r2-r8, r12}
        cmp     r0, r1
        stmneia r0!, {r2-r8, r12}
        cmpne   r0, r1
        bne     1b
        ldmfd   sp!, {r4-r8}
        bx      lr
        .size   pocket3d_clear_depth, . - pocket3d_clear_depth

@ ---------------------------------------------------------------------------------------------------------
@ The car's depth-tested Gouraud rows. values: the steps of the long and the short edge (x, shade, z each), then
@ the two edges. The edges live in the block between rows (r0-r5 while a row's span is set up), so the pixel loop
@ has the shade, z, their steps, both pointers and the ramp in registers; a pixel whose z (unsigned) is not below
@ the depth word keeps both words. \exact 1: the watertight walk's block, x whole and carried by e (EXACT).
        .equ DEPTH, 140
.macro  GOURAUD_DEPTH_ROWS tag, exact
        stmfd   sp!, {r3-r11, lr}
        mov     r12, r0
.Ld_top\tag:
        ldr     r6, [r12, #ROW]
        ldr     r7, [r12, #END]
        cmp     r6, r7
        beq     .Ld_half_end\tag
.Ld_row\tag:
        add     r6, r12, #24
        ldmia   r6, {r0-r5}             @ long x, shade, z; short x, shade, z
.if \exact
        mov     r6, r0                  @ xa
        mov     r7, r3                  @ xb
.else
        mov     r6, r0, asr #8          @ xa
        mov     r7, r3, asr #8          @ xb
.endif
        subs    r8, r7, r6              @ d
        beq     .Ld_advance\tag
@ The left end's values into r6 (x), r1 (shade), r2 (z), the right end's shade and z into r4 and r5.
        rsblt   r8, r8, #0
        movlt   r6, r7
        movlt   r9, r1
        movlt   r1, r4
        movlt   r4, r9
        movlt   r9, r2
        movlt   r2, r5
        movlt   r5, r9
        add     r7, r6, r8              @ xr
        cmp     r7, #WIDTH
        movgt   r7, #WIDTH
        bic     r9, r6, r6, asr #31     @ x_left
        subs    lr, r7, r9              @ n
        ble     .Ld_advance\tag
        sub     r7, r9, r6              @ pixels clipped off the left
        cmp     r8, #2048               @ d unsigned, as in the painter's rows
        bhs     .Ld_wide\tag
        ldr     r0, [r12, #RECIP]
        ldr     r0, [r0, r8, lsl #2]
.Ld_have_r\tag:
        sub     r3, r4, r1
        mul     r4, r3, r0
        sub     r3, r5, r2
        mul     r5, r3, r0
        mov     r4, r4, asr #16         @ shade step
        mov     r5, r5, asr #16         @ z step
        mla     r1, r4, r7, r1          @ shade and z before x_left
        mla     r2, r5, r7, r2
        ldr     r10, [r12, #ROW]
        ldr     r3, [r12, #FRAME]
        ldr     r11, [r12, #DEPTH]
        add     r10, r10, r9, lsl #1    @ the span's first pixel
        sub     r3, r10, r3
        add     r11, r11, r3, lsl #1    @ its depth word
        add     r10, r10, lr, lsl #1    @ both one past the span: r6 counts -2n up to 0
        add     r11, r11, lr, lsl #2
        rsb     r6, lr, #0
        mov     r6, r6, lsl #1
        ldr     r9, [r12, #TABLE]
        mla     r0, r4, lr, r1          @ shade_n
        add     r3, r1, r4              @ shade_1
        orr     r0, r0, r3
        movs    r0, r0, lsr #16         @ both within 0..2^16-1: no pixel's shade needs the clamp
        bne     .Ld_clamped_px\tag
        mov     r7, #0x200
        sub     r7, r7, #2              @ entry * 2 = (shade >> 7) & 0x1FE
.Ld_px\tag:
        add     r2, r2, r5
        ldr     r3, [r11, r6, lsl #1]
        add     r1, r1, r4
        cmp     r2, r3                  @ unsigned and strict, as the C++
        andlo   r0, r7, r1, lsr #7
        ldrloh  r0, [r9, r0]
        strlo   r2, [r11, r6, lsl #1]
        strloh  r0, [r10, r6]
        adds    r6, r6, #2
        bne     .Ld_px\tag
.Ld_advance\tag:
        add     r6, r12, #24
        ldmia   r6, {r0-r5}
        ldmia   r12, {r6-r11}
        add     r0, r0, r6
        add     r1, r1, r7
        add     r2, r2, r8
        add     r3, r3, r9
        add     r4, r4, r10
        add     r5, r5, r11
.if \exact
        EXACT_CARRIES r0, r3
.endif
        add     r6, r12, #24
        stmia   r6, {r0-r5}
        ldr     r6, [r12, #ROW]
        ldr     r7, [r12, #END]
        add     r6, r6, #ROW_BYTES
        str     r6, [r12, #ROW]
        cmp     r6, r7
        bne     .Ld_row\tag
.Ld_half_end\tag:
        ldr     r8, [r12, #NEXT_END]
        cmp     r7, r8
        ldmeqfd sp!, {r3-r11, lr}
        bxeq    lr
        str     r8, [r12, #END]         @ the lower half: the long edge runs on, the short one is new
        add     r6, r12, #SECOND
        ldmia   r6, {r0-r5}             @ its start x, shade, z, then its steps
        add     r6, r12, #12
        stmia   r6, {r3-r5}
        add     r6, r12, #36
        stmia   r6, {r0-r2}
.if \exact
        EXACT_LOWER
.endif
        b       .Ld_top\tag

@ A span some of whose shades leave 0..2^16-1: each clamped to the ramp's 0..255.
.Ld_clamped_px\tag:
        add     r2, r2, r5
        ldr     r3, [r11, r6, lsl #1]
        add     r1, r1, r4
        cmp     r2, r3
        bhs     .Ld_clamped_next\tag
        str     r2, [r11, r6, lsl #1]
        movs    r0, r1, asr #8
        movmi   r0, #0
        cmp     r0, #255
        movgt   r0, #255
        mov     r0, r0, lsl #1
        ldrh    r0, [r9, r0]
        strh    r0, [r10, r6]
.Ld_clamped_next\tag:
        adds    r6, r6, #2
        bne     .Ld_clamped_px\tag
        b       .Ld_advance\tag

.Ld_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r8
        bl      pocket3d_wide_recip
        mov     r10, r0
        ldmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r10
        b       .Ld_have_r\tag
.endm

@ void pocket3d_rows_gouraud_depth(RowWalk* walk)
@ The twin of rows_gouraud_depth_reference.
        .global pocket3d_rows_gouraud_depth
        .type   pocket3d_rows_gouraud_depth, %function
        .align  2
pocket3d_rows_gouraud_depth:
        GOURAUD_DEPTH_ROWS D, 0
        .size   pocket3d_rows_gouraud_depth, . - pocket3d_rows_gouraud_depth

@ void pocket3d_rows_gouraud_depth_exact(RowWalk* walk)
@ The twin of rows_gouraud_depth_exact_reference: the same rows by the watertight walk's block.
        .global pocket3d_rows_gouraud_depth_exact
        .type   pocket3d_rows_gouraud_depth_exact, %function
        .align  2
pocket3d_rows_gouraud_depth_exact:
        GOURAUD_DEPTH_ROWS DX, 1
        .size   pocket3d_rows_gouraud_depth_exact, . - pocket3d_rows_gouraud_depth_exact

@ ---------------------------------------------------------------------------------------------------------
@ The car's depth-tested flat rows, as GOURAUD_DEPTH_ROWS with x and z alone (values: the steps of the long and
@ the short edge, then the two edges) and colour's low half. Edges: r0-r1 long x, z; r2-r3 short; r4 the frame
@ row, all kept through the rows. \exact as there.
.macro  FLAT_DEPTH_ROWS tag, exact
        stmfd   sp!, {r3-r11, lr}
        mov     r12, r0
        add     r4, r12, #16
        ldmia   r4, {r0-r3}
        ldr     r4, [r12, #ROW]
.Lfd_top\tag:
        ldr     r10, [r12, #END]
        cmp     r4, r10
        beq     .Lfd_half_end\tag
.Lfd_row\tag:
.if \exact
        mov     r5, r0                  @ xa
        mov     r6, r2                  @ xb
.else
        mov     r5, r0, asr #8          @ xa
        mov     r6, r2, asr #8          @ xb
.endif
        subs    r7, r6, r5              @ d
        beq     .Lfd_advance\tag
@ The left end's x into r5 and z into r8, the right end's z into r9.
        movgt   r8, r1
        movgt   r9, r3
        movlt   r8, r3
        movlt   r9, r1
        movlt   r5, r6
        rsblt   r7, r7, #0
        add     r6, r5, r7              @ xr
        cmp     r6, #WIDTH
        movgt   r6, #WIDTH
        bic     r10, r5, r5, asr #31    @ x_left
        subs    lr, r6, r10             @ n
        ble     .Lfd_advance\tag
        sub     r5, r10, r5             @ pixels clipped off the left
        cmp     r7, #2048               @ d unsigned, as in the painter's rows
        bhs     .Lfd_wide\tag
        ldr     r6, [r12, #RECIP]
        ldr     r6, [r6, r7, lsl #2]
.Lfd_have_r\tag:
        sub     r9, r9, r8
        mul     r11, r9, r6
        add     r10, r4, r10, lsl #1    @ the span's first pixel
        ldr     r6, [r12, #FRAME]
        mov     r11, r11, asr #16       @ z step
        mla     r8, r11, r5, r8         @ z before x_left
        ldr     r7, [r12, #DEPTH]
        sub     r6, r10, r6
        add     r7, r7, r6, lsl #1      @ its depth word
        add     r10, r10, lr, lsl #1    @ both one past the span: r6 counts -2n up to 0
        add     r7, r7, lr, lsl #2
        rsb     r6, lr, #0
        mov     r6, r6, lsl #1
        ldr     r9, [r12, #COLOUR]
.Lfd_px\tag:
        ldr     r5, [r7, r6, lsl #1]
        add     r8, r8, r11
        cmp     r8, r5                  @ unsigned and strict, as the C++
        strlo   r8, [r7, r6, lsl #1]
        strloh  r9, [r10, r6]
        adds    r6, r6, #2
        bne     .Lfd_px\tag
.Lfd_advance\tag:
        ldmia   r12, {r5-r8}
.if \exact
        add     r0, r0, r5
        add     r1, r1, r6
        add     r2, r2, r7
        add     r3, r3, r8
        EXACT_CARRIES r0, r2
        ldr     r10, [r12, #END]
.else
        ldr     r10, [r12, #END]
        add     r0, r0, r5
        add     r1, r1, r6
        add     r2, r2, r7
        add     r3, r3, r8
.endif
        add     r4, r4, #ROW_BYTES
        cmp     r4, r10
        bne     .Lfd_row\tag
.Lfd_half_end\tag:
        ldr     r8, [r12, #NEXT_END]
        cmp     r10, r8
        ldmeqfd sp!, {r3-r11, lr}
        bxeq    lr
        str     r8, [r12, #END]         @ the lower half: the long edge runs on, the short one is new
        add     r6, r12, #SECOND
        ldmia   r6, {r2, r3, r7, r8}    @ its start x, z, then its steps
        add     r6, r12, #8
        stmia   r6, {r7, r8}
.if \exact
        EXACT_LOWER
.endif
        b       .Lfd_top\tag

.Lfd_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r7
        bl      pocket3d_wide_recip
        mov     r6, r0
        ldmfd   sp!, {r0-r3, r12, lr}
        b       .Lfd_have_r\tag
.endm

@ void pocket3d_rows_flat_depth(RowWalk* walk)
@ The twin of rows_flat_depth_reference.
        .global pocket3d_rows_flat_depth
        .type   pocket3d_rows_flat_depth, %function
        .align  2
pocket3d_rows_flat_depth:
        FLAT_DEPTH_ROWS D, 0
        .size   pocket3d_rows_flat_depth, . - pocket3d_rows_flat_depth

@ void pocket3d_rows_flat_depth_exact(RowWalk* walk)
@ The twin of rows_flat_depth_exact_reference: the same rows by the watertight walk's block.
        .global pocket3d_rows_flat_depth_exact
        .type   pocket3d_rows_flat_depth_exact, %function
        .align  2
pocket3d_rows_flat_depth_exact:
        FLAT_DEPTH_ROWS DX, 1
        .size   pocket3d_rows_flat_depth_exact, . - pocket3d_rows_flat_depth_exact

@ ---------------------------------------------------------------------------------------------------------
@ The car's depth-tested 64x64 environment rows: the same walk with x, u, v, z per edge, whose blocks lie in
@ RowWalk.wide (the steps of the long and the short edge, then the two edges) and wide_second. The edges live in
@ the block between rows; the pixel loop keeps u, v, z, their steps, both pointers and the texture in registers,
@ u and v packed in one word where the span's stay within 0..2^16-1 (the rules above), else each texel
@ coordinate clamped to 0..63 as Env64Colour does; a pixel whose z (unsigned) is not below the
@ depth word keeps both words. \exact 1: the watertight walk's block, x whole and carried by e (EXACT).
        .equ WIDE, 144
        .equ WIDE_SECOND, 208
@ One edge of the watertight block one row on: its steps at \steps and values at \at (x, u, v, z), its e at \e
@ and its remainder step and height at \rem.
.macro  ENV_DEPTH_EXACT_EDGE steps, at, e, rem
        add     r8, r12, #\steps
        ldmia   r8, {r0-r3}
        add     r8, r12, #\at
        ldmia   r8, {r4-r7}
        add     r4, r4, r0
        add     r5, r5, r1
        add     r6, r6, r2
        add     r7, r7, r3
        ldr     r9, [r12, #\e]
        ldr     r10, [r12, #\rem]
        ldr     r11, [r12, #\rem + 4]
        adds    r9, r9, r10
        addpl   r4, r4, #1
        subpl   r9, r9, r11
        str     r9, [r12, #\e]
        stmia   r8, {r4-r7}
.endm
.macro  ENV_DEPTH_ROWS tag, exact
        stmfd   sp!, {r3-r11, lr}
        mov     r12, r0
.Led_top\tag:
        ldr     r6, [r12, #ROW]
        ldr     r7, [r12, #END]
        cmp     r6, r7
        beq     .Led_half_end\tag
.Led_row\tag:
        add     r6, r12, #WIDE + 32
        ldmia   r6, {r0-r5, r7, r8}     @ long x, u, v, z; short x, u, v, z
.if \exact
        mov     r6, r0                  @ xa
        mov     r9, r4                  @ xb
.else
        mov     r6, r0, asr #8          @ xa
        mov     r9, r4, asr #8          @ xb
.endif
        subs    r10, r9, r6             @ d
        beq     .Led_advance\tag
@ The left end's x into r6 and u, v, z into r1-r3, the right end's into r5, r7, r8.
        rsblt   r10, r10, #0
        movlt   r6, r9
        movlt   lr, r1
        movlt   r1, r5
        movlt   r5, lr
        movlt   lr, r2
        movlt   r2, r7
        movlt   r7, lr
        movlt   lr, r3
        movlt   r3, r8
        movlt   r8, lr
        add     r9, r6, r10             @ xr
        cmp     r9, #WIDTH
        movgt   r9, #WIDTH
        bic     r11, r6, r6, asr #31    @ x_left
        subs    lr, r9, r11             @ n
        ble     .Led_advance\tag
        sub     r9, r11, r6             @ pixels clipped off the left
        cmp     r10, #2048              @ d unsigned, as in the painter's rows
        bhs     .Led_wide\tag
        ldr     r0, [r12, #RECIP]
        ldr     r0, [r0, r10, lsl #2]
.Led_have_r\tag:
        sub     r6, r5, r1
        mul     r4, r6, r0
        sub     r6, r7, r2
        mul     r5, r6, r0
        sub     r6, r8, r3
        mul     r8, r6, r0
        mov     r4, r4, asr #16         @ u step
        mov     r5, r5, asr #16         @ v step
        mov     r8, r8, asr #16         @ z step
        mla     r1, r4, r9, r1          @ u, v and z before x_left
        mla     r2, r5, r9, r2
        mla     r3, r8, r9, r3
        ldr     r10, [r12, #ROW]
        ldr     r6, [r12, #FRAME]
        add     r10, r10, r11, lsl #1   @ the span's first pixel
        ldr     r11, [r12, #DEPTH]
        sub     r6, r10, r6
        add     r11, r11, r6, lsl #1    @ its depth word
        add     r10, r10, lr, lsl #1    @ both one past the span: r6 counts -2n up to 0
        add     r11, r11, lr, lsl #2
        rsb     r6, lr, #0
        mov     r6, r6, lsl #1
        ldr     r9, [r12, #TABLE]
        mla     r0, r4, lr, r1          @ u_n
        add     r7, r1, r4              @ u_1
        orr     r0, r0, r7
        mla     r7, r5, lr, r2          @ v_n
        orr     r0, r0, r7
        add     r7, r2, r5              @ v_1
        orr     r0, r0, r7
        movs    r0, r0, lsr #16         @ all within 0..2^16-1: no clamp, and u, v packed as v * 2^16 + u
        bne     .Led_px\tag
        add     r1, r1, r2, lsl #16
        add     r4, r4, r5, lsl #16
        mov     r5, #0x7E
.Led_packed\tag:
        add     r3, r3, r8
        ldr     r0, [r11, r6, lsl #1]
        add     r1, r1, r4
        cmp     r3, r0                  @ unsigned and strict, as the C++
        strlo   r3, [r11, r6, lsl #1]
        movlo   r0, r1, lsr #26         @ entry * 2 = (v >> 10) * 128 + ((u >> 9) & 0x7E)
        andlo   r2, r5, r1, lsr #9
        addlo   r0, r2, r0, lsl #7
        ldrloh  r0, [r9, r0]
        strloh  r0, [r10, r6]
        adds    r6, r6, #2
        bne     .Led_packed\tag
        b       .Led_advance\tag
@ A span some of whose u or v leave 0..2^16-1: each texel coordinate clamped to 0..63.
.Led_px\tag:
        add     r3, r3, r8
        ldr     r0, [r11, r6, lsl #1]
        add     r1, r1, r4
        add     r2, r2, r5
        cmp     r3, r0                  @ unsigned and strict, as the C++
        bhs     .Led_next\tag
        str     r3, [r11, r6, lsl #1]
        movs    r0, r2, asr #10         @ the texel's row and column, each clamped to 0..63
        movmi   r0, #0
        cmp     r0, #63
        movgt   r0, #63
        movs    r7, r1, asr #10
        movmi   r7, #0
        cmp     r7, #63
        movgt   r7, #63
        add     r0, r7, r0, lsl #6
        mov     r0, r0, lsl #1
        ldrh    r0, [r9, r0]
        strh    r0, [r10, r6]
.Led_next\tag:
        adds    r6, r6, #2
        bne     .Led_px\tag
.Led_advance\tag:
.if \exact
@ Each edge in turn, carried by its e as EXACT_CARRIES does.
        ENV_DEPTH_EXACT_EDGE WIDE, WIDE + 32, EXACT, EXACT + 8
        ENV_DEPTH_EXACT_EDGE WIDE + 16, WIDE + 48, EXACT + 4, EXACT + 16
.else
        add     r8, r12, #WIDE
        ldmia   r8, {r0-r7}             @ the long edge's steps, then the short edge's
        add     lr, r12, #WIDE + 32
        ldmia   lr, {r8-r11}            @ the long edge
        add     r0, r0, r8
        add     r1, r1, r9
        add     r2, r2, r10
        add     r3, r3, r11
        add     lr, r12, #WIDE + 48
        ldmia   lr, {r8-r11}            @ the short edge
        add     r4, r4, r8
        add     r5, r5, r9
        add     r6, r6, r10
        add     r7, r7, r11
        add     r8, r12, #WIDE + 32
        stmia   r8, {r0-r7}
.endif
        ldr     r6, [r12, #ROW]
        ldr     r7, [r12, #END]
        add     r6, r6, #ROW_BYTES
        str     r6, [r12, #ROW]
        cmp     r6, r7
        bne     .Led_row\tag
.Led_half_end\tag:
        ldr     r8, [r12, #NEXT_END]
        cmp     r7, r8
        ldmeqfd sp!, {r3-r11, lr}
        bxeq    lr
        str     r8, [r12, #END]         @ the lower half: the long edge runs on, the short one is new
        add     r8, r12, #WIDE_SECOND
        ldmia   r8, {r0-r7}             @ its start x, u, v, z, then its steps
        add     r8, r12, #WIDE + 16
        stmia   r8, {r4-r7}
        add     r8, r12, #WIDE + 48
        stmia   r8, {r0-r3}
.if \exact
        EXACT_LOWER
.endif
        b       .Led_top\tag

.Led_wide\tag:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r10
        bl      pocket3d_wide_recip
        mov     r10, r0
        ldmfd   sp!, {r0-r3, r12, lr}
        mov     r0, r10
        b       .Led_have_r\tag
.endm

@ void pocket3d_rows_env64_depth(RowWalk* walk)
@ The twin of rows_env64_depth_reference.
        .global pocket3d_rows_env64_depth
        .type   pocket3d_rows_env64_depth, %function
        .align  2
pocket3d_rows_env64_depth:
        ENV_DEPTH_ROWS D, 0
        .size   pocket3d_rows_env64_depth, . - pocket3d_rows_env64_depth

@ void pocket3d_rows_env64_depth_exact(RowWalk* walk)
@ The twin of rows_env64_depth_exact_reference: the same rows by the watertight walk's block.
        .global pocket3d_rows_env64_depth_exact
        .type   pocket3d_rows_env64_depth_exact, %function
        .align  2
pocket3d_rows_env64_depth_exact:
        ENV_DEPTH_ROWS DX, 1
        .size   pocket3d_rows_env64_depth_exact, . - pocket3d_rows_env64_depth_exact

#if defined(__linux__) && defined(__ELF__)
        .section .note.GNU-stack, "", %progbits   @ no executable stack wanted
#endif
