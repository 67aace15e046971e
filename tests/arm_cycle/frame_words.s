@ 16 word stores in a row to the uncached frame. A single-word write takes the bus M/4 + 3M/32 cycles
@ (d = 8.25 at M = 24, 4.125 at 12, 13.75 at 40).
@ Buffered: store k issues at cycle 3 + k; the first four enter the buffer at once and drain back to back, the
@ k-th ending at 4 + k d; from the fifth on each store waits for the oldest entry, so the sixteenth enters
@ at 4 + 12 d; the return adds 3: 7 + 12 d = 106 (M 24), 56.5 (12), 172 (40).
@ Unbuffered: each store costs 1 + d, no overlap: 6 + 16 (1 + d) = 154 (24), 88 (12), 242 (40).
@ expect 24 buffered 106
@ expect 12 buffered 56.5
@ expect 40 buffered 172
@ expect 24 unbuffered 154
@ expect 12 unbuffered 88
@ expect 40 unbuffered 242
    .include "harness.inc"
    harness frame, 0
body:
    .irp off, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60
    str r2, [r0, #\off]
    .endr
    bx lr
