/* CheckedCandidateCall(func, chars, length, values, changed), System V x86-64:
   rdi = func, rsi = chars, rdx = length, rcx = values[6], r8 = changed[6].
   Saves the caller's callee-saved registers, loads values[] into rbx, rbp, r12-r15, calls
   func(chars, length), and stores each of those registers XOR its value into changed[]. The CFI
   describes every saved register, so an exception thrown by func unwinds through this frame and
   the caller gets its own registers back. */

  .text
  .globl CheckedCandidateCall
  .type CheckedCandidateCall, @function
  .p2align 4
CheckedCandidateCall:
  .cfi_startproc
  pushq %rbp
  .cfi_adjust_cfa_offset 8
  .cfi_offset %rbp, -16
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_offset %rbx, -24
  pushq %r12
  .cfi_adjust_cfa_offset 8
  .cfi_offset %r12, -32
  pushq %r13
  .cfi_adjust_cfa_offset 8
  .cfi_offset %r13, -40
  pushq %r14
  .cfi_adjust_cfa_offset 8
  .cfi_offset %r14, -48
  pushq %r15
  .cfi_adjust_cfa_offset 8
  .cfi_offset %r15, -56
  /* values at 16(%rsp), changed at 8(%rsp); the extra 8 bytes align the call to 16. */
  pushq %rcx
  .cfi_adjust_cfa_offset 8
  pushq %r8
  .cfi_adjust_cfa_offset 8
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8

  movq %rdi, %rax
  movq %rsi, %rdi
  movq %rdx, %rsi
  movq 0(%rcx), %rbx
  movq 8(%rcx), %rbp
  movq 16(%rcx), %r12
  movq 24(%rcx), %r13
  movq 32(%rcx), %r14
  movq 40(%rcx), %r15
  call *%rax

  movq 16(%rsp), %rcx
  movq 8(%rsp), %rdx
  xorq 0(%rcx), %rbx
  movq %rbx, 0(%rdx)
  xorq 8(%rcx), %rbp
  movq %rbp, 8(%rdx)
  xorq 16(%rcx), %r12
  movq %r12, 16(%rdx)
  xorq 24(%rcx), %r13
  movq %r13, 24(%rdx)
  xorq 32(%rcx), %r14
  movq %r14, 32(%rdx)
  xorq 40(%rcx), %r15
  movq %r15, 40(%rdx)

  addq $24, %rsp
  .cfi_adjust_cfa_offset -24
  popq %r15
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r15
  popq %r14
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r14
  popq %r13
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r13
  popq %r12
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r12
  popq %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
  popq %rbp
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbp
  ret
  .cfi_endproc
  .size CheckedCandidateCall, . - CheckedCandidateCall

  .section .note.GNU-stack, "", @progbits
