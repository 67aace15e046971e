@ Loads whose result is used at once or two instructions later, all hitting the data cache (the first pass
@ brought the word in). Four loops of 50 passes; each loop is 50 * (its instructions before bne) + 49 * 3 + 1
@ plus its stalls, and a mov 1 before it:
@   ldr r2; add r3, r2       (word used next: +1)         1 + 50 * 3 + 148 + 50 = 349
@   ldr r2; add; add r4, r2  (word used two later: none)  1 + 50 * 4 + 148      = 349
@   ldrb r2; add r3, r2      (byte used next: +2)         1 + 50 * 3 + 148 + 100 = 399
@   ldrh r2; add; add r4, r2 (halfword two later: +1)     1 + 50 * 4 + 148 + 50 = 399
@ 6 + 349 + 349 + 399 + 399 = 1502.
@ expect 24 buffered 1502
@ expect 24 unbuffered 1502
@ expect 40 buffered 1502
    .include "harness.inc"
    harness buf, 0
body:
    mov r1, #50
1:  ldr r2, [r0]
    add r3, r3, r2
    subs r1, r1, #1
    bne 1b
    mov r1, #50
2:  ldr r2, [r0]
    add r3, r3, r1
    add r4, r4, r2
    subs r1, r1, #1
    bne 2b
    mov r1, #50
3:  ldrb r2, [r0]
    add r3, r3, r2
    subs r1, r1, #1
    bne 3b
    mov r1, #50
4:  ldrh r2, [r0]
    add r3, r3, r1
    add r4, r4, r2
    subs r1, r1, #1
    bne 4b
    bx lr
