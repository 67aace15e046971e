@ 16 loads 32 bytes apart from memory not read before (the second pass reads the next 512 bytes): every load
@ misses and fills a line of M cycles, the bus being idle. 6 + 1 + 16 * (1 + M + 1) + 15 * 3 + 1 = 85 + 16 M.
@ expect 12 buffered 277
@ expect 24 buffered 469
@ expect 24 unbuffered 469
@ expect 40 buffered 725
    .include "harness.inc"
    harness buf, 512
body:
    mov r1, #16
1:  ldr r2, [r0], #32
    subs r1, r1, #1
    bne 1b
    bx lr
