@ The alignment rule's cases, one a run: `align_cases LETTER` makes the accesses of one function below on a
@ word-aligned buffer and exits 0. Each refused case's first instruction is its misaligned access, so the
@ plugin must name that function and its address. `a` makes only aligned accesses (bytes anywhere) and must pass.
    .syntax unified
    .arch armv4t
    .arm

    .macro case letter, name
    cmp r1, #\letter
    bleq \name
    .endm

    .text
    .global _start
_start:
    ldr r0, [sp]            @ argc
    cmp r0, #2
    movlt r0, #2
    blt exit
    ldr r1, [sp, #8]        @ argv[1]
    ldrb r1, [r1]
    ldr r2, =buf
    mov r0, #2              @ an unknown letter exits 2
    case 'a', aligned
    case 'w', word_store
    case 'l', word_load
    case 'h', half_store
    case 's', half_load
    case 'm', load_multiple
exit:
    mov r7, #1              @ exit(r0)
    swi #0
    .ltorg

    .macro function name
    .global \name
    .type \name, %function
\name:
    .endm
    .macro end name
    mov r0, #0
    bx lr
    .size \name, . - \name
    .endm

    function aligned
    str r0, [r2]
    ldr r3, [r2, #4]
    strh r0, [r2, #2]
    ldrh r3, [r2, #6]
    ldrsh r3, [r2, #10]
    strb r0, [r2, #1]
    ldrb r3, [r2, #3]
    ldrsb r3, [r2, #7]
    stmia r2, {r3-r6}
    ldmia r2, {r3-r6}
    swp r3, r0, [r2]
    end aligned

    function word_store
    str r0, [r2, #2]
    end word_store

    function word_load
    ldr r0, [r2, #1]
    end word_load

    function half_store
    strh r0, [r2, #1]
    end half_store

    function half_load
    ldrsh r0, [r2, #3]
    end half_load

    function load_multiple
    add r2, r2, #2
    ldmia r2, {r3, r4}
    end load_multiple

    .bss
    .balign 8
buf:
    .space 64

    .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
