@ Three 8-register STMs to the uncached frame: 8 cycles of issue each. An STM is one write-buffer entry of
@ 8 words, draining in M/4 + 8 * 3M/32 = M cycles.
@ Buffered, M = 24: the first two enter at once (16 words) and drain from cycle 4 to 28 and 28 to 52; the
@ third finds the 16 words taken and waits for the first to drain at 28, then issues its other 7 words:
@ 28 + 7 + 3 = 38. M = 12: the first has drained (at 16) when the third comes at 20: no stall,
@ 6 + 24 = 30. M = 40: the third waits for 44: 44 + 7 + 3 = 54.
@ Unbuffered: each STM waits for each word, the first M/4 + 3M/32 and the others 3M/32:
@ 6 + 3 * (8 + M/4 + 8 * 3M/32) = 6 + 3 * (8 + M): 102 (24), 66 (12), 150 (40).
@ expect 24 buffered 38
@ expect 12 buffered 30
@ expect 40 buffered 54
@ expect 24 unbuffered 102
@ expect 12 unbuffered 66
@ expect 40 unbuffered 150
    .include "harness.inc"
    harness frame, 0
body:
    stmia r0!, {r1-r8}
    stmia r0!, {r1-r8}
    stmia r0!, {r1-r8}
    bx lr
