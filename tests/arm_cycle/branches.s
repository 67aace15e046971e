@ Branches taken and not, condition-failed instructions, a PC-loading LDM, a register-specified shift and
@ multiplies (charged the middle of their ranges, as the plugin cannot see Rs). The stack and the loaded
@ word are in the data cache from the first pass.
@   stmfd 2, mov 1, cmp 1, beq taken 3, bne failed 1, ldrne failed 1 (no access, so no interlock on the add),
@   add 1, movne pc failed 1, ldreq 1, add using it 1 + 1, mov with lsl r1 2, mul 3.5, umull 4.5,
@   ldmfd with the PC 2 + 4; 3 for the BL: 33.
@ expect 24 buffered 33
@ expect 24 unbuffered 33
@ expect 40 buffered 33
    .include "harness.inc"
    harness buf, 0
body:
    stmfd sp!, {r4, lr}
    mov r1, #0
    cmp r1, #0
    beq 1f
    mov r0, r0
1:  bne 2f
    ldrne r2, [r0]
    add r3, r2, r2
    movne pc, lr
    ldreq r2, [r0]
    add r3, r2, r2
    mov r4, r0, lsl r1
    mul r3, r1, r4
    umull r2, r3, r1, r4
2:  ldmfd sp!, {r4, pc}
