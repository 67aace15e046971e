@ A loop of adds: 100 passes of add, add, subs (1 each) and bne (3 taken, 1 the last time); mov 1.
@ 6 + 1 + 100 * 3 + 99 * 3 + 1 = 605, whatever the memory.
@ expect 24 buffered 605
@ expect 24 unbuffered 605
@ expect 12 buffered 605
@ expect 40 buffered 605
    .include "harness.inc"
    harness buf, 0
body:
    mov r1, #100
1:  add r2, r2, r1
    add r3, r3, r1
    subs r1, r1, #1
    bne 1b
    bx lr
