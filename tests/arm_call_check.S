@ The twin test's call wrapper for ARM (tests/test_arm_twins.cpp): calls a routine with up to eight word
@ arguments as AAPCS passes them (four in r0-r3, the rest on the stack), with r4-r11 holding known values,
@ and records which of r4-r11 and sp the routine failed to preserve. Plain ARMv4T in ARM state.
@
@ void pocket3d_checked_call(CheckedCall* call)
@   CheckedCall: routine (+0), args[8] (+4..+32), arg_count (+36), result r0 (+40), clobbered (+44): bit n
@   set when rn differs after the call (4..11), bit 13 when sp does.

        .equ    ROUTINE, 0
        .equ    ARGS, 4
        .equ    ARG_COUNT, 36
        .equ    RESULT, 40
        .equ    CLOBBERED, 44

        .data
        .align  2
.Lsaved:
        .word   0                       @ sp at the call
        .word   0                       @ the call record
        .word   0                       @ bytes of stack arguments

        .text
        .arm
        .align  2
        .global pocket3d_checked_call
        .type   pocket3d_checked_call, %function
pocket3d_checked_call:
        stmfd   sp!, {r0, r4-r11, lr}   @ ten words keep the stack's 8-byte alignment
        ldr     r4, [r0, #ARG_COUNT]
        subs    r4, r4, #4              @ arguments on the stack
        movlt   r4, #0
        add     r5, r4, #1
        bic     r5, r5, #1              @ an even count of words, for the alignment
        mov     r5, r5, lsl #2
        sub     sp, sp, r5
        add     r6, r0, #ARGS + 16
        mov     r7, sp
1:      subs    r4, r4, #1
        ldrge   r8, [r6], #4
        strge   r8, [r7], #4
        bgt     1b
        ldr     r12, =.Lsaved
        str     sp, [r12]
        str     r0, [r12, #4]
        str     r5, [r12, #8]
        ldr     r12, [r0, #ROUTINE]
        add     r0, r0, #ARGS
        ldmia   r0, {r0-r3}
        ldr     r4, =0x04C0FFEE
        ldr     r5, =0x05BADC0D
        ldr     r6, =0x06F00D00
        ldr     r7, =0x07DEFACE
        ldr     r8, =0x08C0DE00
        ldr     r9, =0x09ABCDEF
        ldr     r10, =0x0A5A5A5A
        ldr     r11, =0x0B0B0B0B
        mov     lr, pc
        bx      r12
        ldr     r12, =.Lsaved
        ldr     r2, [r12, #4]
        str     r0, [r2, #RESULT]
        mov     r1, #0
        ldr     r3, =0x04C0FFEE
        cmp     r4, r3
        orrne   r1, r1, #1 << 4
        ldr     r3, =0x05BADC0D
        cmp     r5, r3
        orrne   r1, r1, #1 << 5
        ldr     r3, =0x06F00D00
        cmp     r6, r3
        orrne   r1, r1, #1 << 6
        ldr     r3, =0x07DEFACE
        cmp     r7, r3
        orrne   r1, r1, #1 << 7
        ldr     r3, =0x08C0DE00
        cmp     r8, r3
        orrne   r1, r1, #1 << 8
        ldr     r3, =0x09ABCDEF
        cmp     r9, r3
        orrne   r1, r1, #1 << 9
        ldr     r3, =0x0A5A5A5A
        cmp     r10, r3
        orrne   r1, r1, #1 << 10
        ldr     r3, =0x0B0B0B0B
        cmp     r11, r3
        orrne   r1, r1, #1 << 11
        ldr     r3, [r12]
        cmp     sp, r3
        orrne   r1, r1, #1 << 13
        str     r1, [r2, #CLOBBERED]
        ldr     r5, [r12, #8]
        add     sp, r3, r5              @ back to the stack as it was, whatever the routine left
        ldmfd   sp!, {r0, r4-r11, lr}
        bx      lr
        .ltorg
        .size   pocket3d_checked_call, .-pocket3d_checked_call

        .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
