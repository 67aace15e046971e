@ Calls the environment twin's pocket3d_env_coords once on two normals and exits 0: run under an ARMv4T core it
@ shows whether the twin linked with it (the real one or a planted copy) holds only ARMv4T instructions.
    .syntax unified
    .arch armv4t
    .arm
    .text
    .global _start
_start:
    ldr r0, =normals
    ldr r1, =coords
    mov r2, #1              @ one pair
    bl pocket3d_env_coords
    mov r0, #0
    mov r7, #1              @ exit(0)
    swi #0
    .ltorg

    .data
    .balign 4
normals:
    .word 65536, -40000, 0, -65536, 300, 12
    .bss
    .balign 4
coords:
    .space 16

    .section .note.GNU-stack,"",%progbits   @ no executable stack wanted
