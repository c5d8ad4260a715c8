/* Test-only routines of the candidate shape that break the calling convention on purpose, and
   one that uses only scratch registers, for the checked call to tell apart. */

  .text

.macro clobbering name, register
  .globl \name
  .type \name, @function
\name:
  .cfi_startproc
  notq \register
  movl $7, %eax
  ret
  .cfi_endproc
  .size \name, . - \name
.endm

  clobbering ClobbersRbx, %rbx
  clobbering ClobbersRbp, %rbp
  clobbering ClobbersR12, %r12
  clobbering ClobbersR13, %r13
  clobbering ClobbersR14, %r14
  clobbering ClobbersR15, %r15

/* Changes every register that a callee may change, and returns 7. */
  .globl ClobbersOnlyScratchRegisters
  .type ClobbersOnlyScratchRegisters, @function
ClobbersOnlyScratchRegisters:
  .cfi_startproc
  notq %rcx
  notq %rdx
  notq %rsi
  notq %rdi
  notq %r8
  notq %r9
  notq %r10
  notq %r11
  movl $7, %eax
  ret
  .cfi_endproc
  .size ClobbersOnlyScratchRegisters, . - ClobbersOnlyScratchRegisters

  .section .note.GNU-stack, "", @progbits
