@ The console's depth ordering for the ARM920T, which predicts no branch, charges 3 cycles for a taken one
@ and stalls when a loaded word is used by the next instruction: the narrow words' Hoare quicksort, their
@ packing and unpacking, and the depth keys. Plain ARMv4T in ARM state; AAPCS (r4-r10 saved, return by bx).
@
@ void pocket3d_sort_words(uint32_t* first, uint32_t* last)
@   Sorts first..last (both inclusive) ascending by the high 16 bits of each word, making exactly the
@   exchanges of sort_packed in depth_order.cpp: middle element as pivot, the same scans and exchanges. The
@   ranges still to sort wait on a stack of their own instead of one call each (the ranges are disjoint, so
@   the order they are sorted in does not change the result), and 2 and 3 positions are straight-line code.
@   Reads the word before first and the word after last.
@
@ r0, r1  current range, first and last word     r2      the pivot's key (a word's high 16 bits)
@ r4, r5  the scans' pointers                     r6, r9  the left scan's words, r7, r10 the right scan's
@ r8      the stack pointer when no range waits  r12     scratch

@ One round of the partition with the left scan's word in \a and the right scan's in \c (\b, \d: the other
@ registers of each scan): scan, scan, and exchange while the stops have not crossed. \ac is this round's
@ label, \ad, \bc and \bd those of the rounds with the scans' words in the registers named.
        .macro  round a, b, c, d, ac, ad, bc, bd
\ac:
        left    \a, \b
        @ left stopped on \b, whose next word is in \a
        right   \c, \d
        exchange \b, \d, \ac
1:      exchange \b, \c, \ad
2:      @ left stopped on \a, whose next word is in \b
        right   \c, \d
        exchange \a, \d, \bc
1:      exchange \a, \c, \bd
        .endm

@ Left scan: branches to 2f on a stop at \a, falls through on a stop at \b. Four positions a turn: every
@ taken branch costs two cycles more than one that is not.
        .macro  left a, b
3:      ldr     \b, [r4], #4
        cmp     r2, \a, lsr #16
        bls     2f
        ldr     \a, [r4], #4
        cmp     r2, \b, lsr #16
        bls     4f
        ldr     \b, [r4], #4
        cmp     r2, \a, lsr #16
        bls     2f
        ldr     \a, [r4], #4
        cmp     r2, \b, lsr #16
        bhi     3b
4:
        .endm

@ Right scan: branches to 1f on a stop at \c, falls through on a stop at \d.
        .macro  right c, d
3:      ldr     \d, [r5], #-4
        cmp     r2, \c, lsr #16
        bhs     1f
        ldr     \c, [r5], #-4
        cmp     r2, \d, lsr #16
        bhs     4f
        ldr     \d, [r5], #-4
        cmp     r2, \c, lsr #16
        bhs     1f
        ldr     \c, [r5], #-4
        cmp     r2, \d, lsr #16
        blo     3b
4:
        .endm

@ The stops hold \lw and \rw; \target is the round that goes on.
        .macro  exchange lw, rw, target
        sub     r12, r4, r5
        cmp     r12, #16
        bgt     .Lcrossed
        str     \rw, [r4, #-8]
        str     \lw, [r5, #8]
        cmp     r12, #8
        ble     \target
        b       .Lexchanged
        .endm

        .text
        .arm
        .align  2
        .global pocket3d_sort_words
        .type   pocket3d_sort_words, %function
pocket3d_sort_words:
        stmfd   sp!, {r4-r10, lr}
        mov     r8, sp

.Lrange:
        sub     r12, r1, r0
        cmp     r12, #8
        bgt     .Lpartition             @ 4 positions or more
        beq     .Lthree
        cmp     r12, #4
        bne     .Lnext                  @ one position, or none

        @ Two positions: exchanged exactly when the right key is not greater.
        ldr     r6, [r0]
        ldr     r7, [r1]
        mov     r12, r6, lsr #16
        cmp     r12, r7, lsr #16
        strhs   r7, [r0]
        strhs   r6, [r1]
        b       .Lnext

.Lthree:
        @ Three positions a, b, c with b the pivot. The scans stop at a unless a < b and at c unless c > b:
        @   a <  b, c >  b: nothing moves;
        @   a <  b, c <= b: c and b exchange, then the pair a, c is sorted as two positions: c a b or a c b;
        @   a >= b, c >  b: a and b exchange, then the pair a, c: b c a or b a c;
        @   a >= b, c <= b: a and c exchange, and the second round stops both scans on b: c b a.
        ldmia   r0, {r4, r5, r6}        @ a, b, c
        mov     r2, r5, lsr #16         @ the keys of b and a
        mov     r9, r4, lsr #16
        cmp     r9, r2
        bhs     .Lthree_a_not_less
        cmp     r2, r6, lsr #16
        blo     .Lnext                  @ a < b < c
        @ a c b, or c a b when c <= a
        cmp     r9, r6, lsr #16
        strhs   r6, [r0]                @ c a b
        strhs   r4, [r0, #4]
        strlo   r6, [r0, #4]            @ a c b
        str     r5, [r0, #8]
        b       .Lnext
.Lthree_a_not_less:
        cmp     r2, r6, lsr #16
        bhs     .Lthree_outer           @ a >= b >= c
        @ b a c, or b c a when c <= a
        str     r5, [r0]
        cmp     r9, r6, lsr #16
        strhs   r6, [r0, #4]            @ b c a
        strhs   r4, [r0, #8]
        strlo   r4, [r0, #4]            @ b a c
        b       .Lnext
.Lthree_outer:
        str     r6, [r0]                @ c b a
        str     r4, [r0, #8]
        b       .Lnext

.Lpartition:
        @ The pivot: position lo + (hi - lo) / 2, as (lo + hi) / 2 for positions that are not negative.
        mov     r12, r12, lsr #3
        ldr     r12, [r0, r12, lsl #2]
        mov     r4, r0
        mov     r5, r1
        mov     r2, r12, lsr #16        @ the pivot's key
        ldr     r6, [r4], #4
        ldr     r7, [r5], #-4
        @ Each scan stops at the pivot or at an earlier stop at the latest, so it stays inside the range; it
        @ loads one word ahead of the one it tests (so no load is used by the next instruction), which reads
        @ at most one word beyond the range: the arrays have a spare word at each end.
        @ Between rounds the left scan's next word is in r6 or r9 with r4 one word past it, the right scan's
        @ in r7 or r10 with r5 one word before it. A round's stops are at r4 - 8 and r5 + 8; the word loaded
        @ ahead is the next round's first unless the stops were neighbours, when no next round follows.
        round   r6, r9, r7, r10, .Lround_6_7, .Lround_6_10, .Lround_9_7, .Lround_9_10
        round   r6, r9, r10, r7, .Lround_6_10, .Lround_6_7, .Lround_9_10, .Lround_9_7
        round   r9, r6, r7, r10, .Lround_9_7, .Lround_9_10, .Lround_6_7, .Lround_6_10
        round   r9, r6, r10, r7, .Lround_9_10, .Lround_9_7, .Lround_6_10, .Lround_6_7

.Lcrossed:
        sub     r4, r4, #8
        add     r5, r5, #8
        b       .Lsplit
.Lexchanged:
        sub     r4, r4, #4
        add     r5, r5, #4

.Lsplit:
        @ first..r5 and r4..last are left to sort. The larger waits on the stack and the smaller goes next,
        @ so at most log2(65536) ranges wait.
        sub     r6, r5, r0
        sub     r7, r1, r4
        cmp     r6, r7
        blt     .Lleft_smaller
        cmp     r6, #0
        stmgtfd sp!, {r0, r5}
        mov     r0, r4
        b       .Lrange
.Lleft_smaller:
        cmp     r7, #0
        movgt   r9, r1
        stmgtfd sp!, {r4, r9}
        mov     r1, r5
        b       .Lrange

.Lnext:
        cmp     sp, r8
        ldmnefd sp!, {r0, r1}
        bne     .Lrange
        ldmfd   sp!, {r4-r10, lr}
        bx      lr
        .size   pocket3d_sort_words, .-pocket3d_sort_words

@ uint32_t pocket3d_pack_words(uint32_t* out, const int32_t* keys, const uint16_t* faces, uint32_t groups,
@                              uint32_t bias)
@   Four positions a group: out = ((key - bias) << 16) | face, with faces word-aligned. Returns every
@   key - bias ORed together, 2^16 or more when one does not fit in 16 bits. One LDM or STM per four words
@   instead of an instruction and a loop step each.
        .align  2
        .global pocket3d_pack_words
        .type   pocket3d_pack_words, %function
pocket3d_pack_words:
        stmfd   sp!, {r4-r10, lr}
        ldr     lr, [sp, #32]           @ bias
        mov     r12, #0
        cmp     r3, #0
        beq     .Lpack_done
.Lpack_loop:
        ldmia   r1!, {r4, r5, r6, r7}
        ldmia   r2!, {r8, r9}           @ faces 0 | 1 << 16, faces 2 | 3 << 16
        sub     r4, r4, lr
        sub     r5, r5, lr
        sub     r6, r6, lr
        sub     r7, r7, lr
        orr     r12, r12, r4
        orr     r12, r12, r5
        orr     r12, r12, r6
        orr     r12, r12, r7
        mov     r10, r8, lsl #16
        mov     r4, r4, lsl #16
        orr     r4, r4, r10, lsr #16
        mov     r5, r5, lsl #16
        orr     r5, r5, r8, lsr #16
        mov     r10, r9, lsl #16
        mov     r6, r6, lsl #16
        orr     r6, r6, r10, lsr #16
        mov     r7, r7, lsl #16
        orr     r7, r7, r9, lsr #16
        stmia   r0!, {r4, r5, r6, r7}
        subs    r3, r3, #1
        bne     .Lpack_loop
.Lpack_done:
        mov     r0, r12
        ldmfd   sp!, {r4-r10, lr}
        bx      lr
        .size   pocket3d_pack_words, .-pocket3d_pack_words

@ void pocket3d_unpack_words(const uint32_t* in, int32_t* keys, uint16_t* faces, uint32_t groups, uint32_t bias)
@   The way back, four positions a group: key = (word >> 16) + bias, face = the low half.
        .align  2
        .global pocket3d_unpack_words
        .type   pocket3d_unpack_words, %function
pocket3d_unpack_words:
        stmfd   sp!, {r4-r10, lr}
        ldr     lr, [sp, #32]           @ bias
        cmp     r3, #0
        beq     .Lunpack_done
.Lunpack_loop:
        ldmia   r0!, {r4, r5, r6, r7}
        mov     r8, r4, lsl #16
        mov     r8, r8, lsr #16
        orr     r8, r8, r5, lsl #16     @ faces 0 and 1
        mov     r9, r6, lsl #16
        mov     r9, r9, lsr #16
        orr     r9, r9, r7, lsl #16     @ faces 2 and 3
        add     r4, lr, r4, lsr #16
        add     r5, lr, r5, lsr #16
        add     r6, lr, r6, lsr #16
        add     r7, lr, r7, lsr #16
        stmia   r1!, {r4, r5, r6, r7}
        stmia   r2!, {r8, r9}
        subs    r3, r3, #1
        bne     .Lunpack_loop
.Lunpack_done:
        ldmfd   sp!, {r4-r10, lr}
        bx      lr
        .size   pocket3d_unpack_words, .-pocket3d_unpack_words

@ void pocket3d_depth_keys(int32_t* keys, uint16_t* faces, const uint16_t* corners, const int32_t* view_z,
@                         int32_t count)
@   For faces 0..count-1: key = -((za + zb + zc) >> 2) from the z of its three corners (view_z points at the
@   z of vertex 0, 12 bytes a vertex), and the face's own index as its order. count > 0.
        .align  2
        .global pocket3d_depth_keys
        .type   pocket3d_depth_keys, %function
pocket3d_depth_keys:
        stmfd   sp!, {r4-r10, lr}
        ldr     r8, [sp, #32]                  @ count
        mov     r7, #0                         @ face index
        mov     r9, #0
        tst     r8, #1
        beq     .Lkeys_pairs
        @ An odd count: one face alone first.
        ldrh    r4, [r2], #2
        ldrh    r5, [r2], #2
        ldrh    r6, [r2], #2
        add     r4, r4, r4, lsl #1
        add     r5, r5, r5, lsl #1
        add     r6, r6, r6, lsl #1
        ldr     r4, [r3, r4, lsl #2]
        ldr     r5, [r3, r5, lsl #2]
        ldr     r6, [r3, r6, lsl #2]
        add     r4, r4, r5
        strh    r7, [r1], #2
        add     r4, r4, r6
        sub     r4, r9, r4, asr #2
        str     r4, [r0], #4
        add     r7, r7, #1
        subs    r8, r8, #1
        beq     .Lkeys_done
.Lkeys_pairs:
        @ Two faces a round: one loop branch and one STM for both keys.
        ldrh    r4, [r2], #2
        ldrh    r5, [r2], #2
        ldrh    r6, [r2], #2
        add     r4, r4, r4, lsl #1
        add     r5, r5, r5, lsl #1
        add     r6, r6, r6, lsl #1
        ldr     r4, [r3, r4, lsl #2]
        ldr     r5, [r3, r5, lsl #2]
        ldr     r6, [r3, r6, lsl #2]
        ldrh    r10, [r2], #2
        ldrh    r12, [r2], #2
        ldrh    lr, [r2], #2
        add     r4, r4, r5
        add     r4, r4, r6
        add     r10, r10, r10, lsl #1
        add     r12, r12, r12, lsl #1
        add     lr, lr, lr, lsl #1
        ldr     r5, [r3, r10, lsl #2]
        ldr     r6, [r3, r12, lsl #2]
        ldr     r10, [r3, lr, lsl #2]
        sub     r4, r9, r4, asr #2
        add     r5, r5, r6
        strh    r7, [r1], #2
        add     r5, r5, r10
        add     r7, r7, #1
        sub     r5, r9, r5, asr #2
        strh    r7, [r1], #2
        add     r7, r7, #1
        stmia   r0!, {r4, r5}
        subs    r8, r8, #2
        bne     .Lkeys_pairs
.Lkeys_done:
        ldmfd   sp!, {r4-r10, lr}
        bx      lr
        .size   pocket3d_depth_keys, .-pocket3d_depth_keys

@ Two faces' narrow words, as pocket3d_depth_words below makes them, stored at r0 onwards: corners at r1 onwards,
@ view z at r2, bias r9, the face index r7 and the distances ORed r8 carried on; r4-r6 and r10-r12 change.
        .macro  DEPTH_PAIR
        ldrh    r4, [r1], #2
        ldrh    r5, [r1], #2
        ldrh    r6, [r1], #2
        add     r4, r4, r4, lsl #1
        add     r5, r5, r5, lsl #1
        add     r6, r6, r6, lsl #1
        ldr     r4, [r2, r4, lsl #2]
        ldr     r5, [r2, r5, lsl #2]
        ldr     r6, [r2, r6, lsl #2]
        ldrh    r10, [r1], #2
        ldrh    r11, [r1], #2
        ldrh    r12, [r1], #2
        add     r4, r4, r5
        add     r4, r4, r6
        add     r10, r10, r10, lsl #1
        add     r11, r11, r11, lsl #1
        add     r12, r12, r12, lsl #1
        ldr     r5, [r2, r10, lsl #2]
        ldr     r6, [r2, r11, lsl #2]
        ldr     r10, [r2, r12, lsl #2]
        add     r4, r9, r4, asr #2
        rsb     r4, r4, #0
        add     r5, r5, r6
        add     r5, r5, r10
        add     r5, r9, r5, asr #2
        rsb     r5, r5, #0
        orr     r8, r8, r4
        orr     r8, r8, r5
        orr     r4, r7, r4, lsl #16
        add     r7, r7, #1
        orr     r5, r7, r5, lsl #16
        add     r7, r7, #1
        stmia   r0!, {r4, r5}
        .endm

@ uint32_t pocket3d_depth_words(uint32_t* words, const uint16_t* corners, const int32_t* view_z, int32_t count,
@                               uint32_t bias)
@   The depth keys straight into the sort's narrow words: for faces 0..count-1 (count > 0), with
@   key = -((za + zb + zc) >> 2) as above, the word ((key - bias) << 16) | face, bias = base ^ 2^31 (so key - bias
@   is the key's distance from the window's base). Returns every distance ORed together: 2^16 or more when a key
@   lies outside the window.
        .align  2
        .global pocket3d_depth_words
        .type   pocket3d_depth_words, %function
pocket3d_depth_words:
        stmfd   sp!, {r4-r11, lr}
        sub     sp, sp, #4                     @ nine registers saved: keep the stack 8-byte aligned
        ldr     r9, [sp, #40]                  @ bias
        mov     r7, #0                         @ face index
        mov     r8, #0                         @ the distances ORed
        ands    r12, r3, #3
        beq     .Lwords_fours
        @ count % 4 faces alone first.
.Lwords_one:
        ldrh    r4, [r1], #2
        ldrh    r5, [r1], #2
        ldrh    r6, [r1], #2
        add     r4, r4, r4, lsl #1
        add     r5, r5, r5, lsl #1
        add     r6, r6, r6, lsl #1
        ldr     r4, [r2, r4, lsl #2]
        ldr     r5, [r2, r5, lsl #2]
        ldr     r6, [r2, r6, lsl #2]
        add     r4, r4, r5
        add     r4, r4, r6
        add     r4, r9, r4, asr #2             @ bias + (sum >> 2)
        rsb     r4, r4, #0                     @ key - bias = -(sum >> 2) - bias
        orr     r8, r8, r4
        orr     r4, r7, r4, lsl #16
        str     r4, [r0], #4
        add     r7, r7, #1
        subs    r12, r12, #1
        bne     .Lwords_one
        bics    r3, r3, #3
        beq     .Lwords_done
.Lwords_fours:
        @ Four faces a round, two by two: one loop branch per four faces, one STM for each two.
        DEPTH_PAIR
        DEPTH_PAIR
        subs    r3, r3, #4
        bne     .Lwords_fours
.Lwords_done:
        mov     r0, r8
        add     sp, sp, #4
        ldmfd   sp!, {r4-r11, lr}
        bx      lr
        .size   pocket3d_depth_words, .-pocket3d_depth_words

        .section .note.GNU-stack,"",%progbits
