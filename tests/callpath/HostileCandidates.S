/* Test-only candidates that return the reference's result and then break one rule of the calling
   convention, or that fault, stall or reject wrongly. Every one has CFI, so that a rejection of
   the reference may unwind through it. */

#include "strtoint32/candidate-asm.h"

  .section .note.GNU-stack,"",@progbits
  .text

/* Calls the reference with the candidate's own arguments; the stack as at entry afterwards. */
.macro call_reference
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  call ReferenceStrToInt32@PLT
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
.endm

.macro flip_rounding_control
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  stmxcsr (%rsp)
  xorl $0x6000, (%rsp)
  ldmxcsr (%rsp)
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
.endm

.macro changing name, register
  function \name
  call_reference
  notq \register
  ret
  endfunc \name
.endm

  changing ChangesRbx, %rbx
  changing ChangesRbp, %rbp
  changing ChangesR12, %r12
  changing ChangesR13, %r13
  changing ChangesR14, %r14
  changing ChangesR15, %r15

  function LeavesDirectionFlagSet
  call_reference
  std
  ret
  endfunc LeavesDirectionFlagSet

/* Returns with rsp 8 below where it was: the return address is pushed a second time. */
  function LowersStackPointerBy8
  call_reference
  pushq (%rsp)
  .cfi_adjust_cfa_offset 8
  ret
  endfunc LowersStackPointerBy8

/* Returns with rsp 8 above where it was: the caller's word above the return address is dropped. */
  function RaisesStackPointerBy8
  call_reference
  popq %rcx
  .cfi_adjust_cfa_offset -8
  addq $8, %rsp
  jmp *%rcx
  endfunc RaisesStackPointerBy8

/* Flips MXCSR's rounding control. */
  function ChangesMxcsr
  call_reference
  flip_rounding_control
  ret
  endfunc ChangesMxcsr

/* Flips the x87 precision control. */
  function ChangesX87ControlWord
  call_reference
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  fnstcw (%rsp)
  xorw $0x0300, (%rsp)
  fldcw (%rsp)
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
  ret
  endfunc ChangesX87ControlWord

  function NeverReturns
1:
  pause
  jmp 1b
  endfunc NeverReturns

  function ReadsAddressZero
  xorl %eax, %eax
  movl (%rax), %eax
  ret
  endfunc ReadsAddressZero

/* Touches one page after another below the stack pointer until the stack runs out. */
  function OverflowsTheStack
1:
  subq $4096, %rsp
  movq $0, (%rsp)
  jmp 1b
  endfunc OverflowsTheStack

/* Moves the stack pointer above every stack, then pushes: a fault with rsp nowhere near the stack. */
  function LosesItsStackAndFaults
  movq $-64, %rsp
  pushq %rax
  ret
  endfunc LosesItsStackAndFaults

/* Moves the stack pointer above every stack, then spins. */
  function LosesItsStackAndSpins
  movq $-64, %rsp
1:
  pause
  jmp 1b
  endfunc LosesItsStackAndSpins

/* Rejects every text by a tail jump to the shared error exit, quoting "other" instead. */
  function RejectsAnotherTextByJump
  leaq .Lother(%rip), %rdi
  movl $5, %esi
  jmp RaiseInvalidInteger_GAV@PLT
  endfunc RejectsAnotherTextByJump

/* Changes r14, then rejects its own text by a tail jump. */
  function ChangesR14AndRejectsByJump
  notq %r14
  jmp RaiseInvalidInteger_GAV@PLT
  endfunc ChangesR14AndRejectsByJump

/* The reference's result, and `breaking` done only for a text that starts with "7". rbx holds a
   value of its own around the reference's call, so that a rejection from inside it finds the
   registers unlike the values loaded. */
.macro on_seven name, breaking
  function \name
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_offset %rbx, -16
  pushq %rdi
  .cfi_adjust_cfa_offset 8
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  xorl %ebx, %ebx
  call ReferenceStrToInt32@PLT
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
  popq %rdi
  .cfi_adjust_cfa_offset -8
  popq %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
  cmpb $'7', (%rdi)
  jne 1f
  \breaking
1:
  ret
  endfunc \name
.endm

  on_seven ChangesR14OnSeven, "notq %r14"
  on_seven ChangesMxcsrOnSeven, flip_rounding_control
  on_seven LeavesDirectionFlagSetOnSeven, std
  on_seven LeavesMmxStateOnSeven, "movd %eax, %mm0"

/* Use MMX without EMMS: every x87 register tagged in use. */
  function LeavesMmxState
  call_reference
  movd %eax, %mm0
  ret
  endfunc LeavesMmxState

/* Pushes 1.0 on the x87 stack and leaves it there. */
  function LeavesAValueOnTheX87Stack
  call_reference
  fld1
  ret
  endfunc LeavesAValueOnTheX87Stack

/* Sets the upper half of ymm1 and returns without VZEROUPPER (AVX processors only). */
  function LeavesTheUpperVectorStateDirty
  call_reference
  vpcmpeqd %ymm1, %ymm1, %ymm1
  ret
  endfunc LeavesTheUpperVectorStateDirty

/* Writes the 32 bytes above its return address, as a Windows x64 callee may, then converts as the
   reference does. */
  function WritesTheHomeSpace
  movq $-1, 8(%rsp)
  movq $-1, 16(%rsp)
  movq $-1, 24(%rsp)
  movq $-1, 32(%rsp)
  jmp ReferenceStrToInt32@PLT
  endfunc WritesTheHomeSpace

/* The reference's result, using every callee-saved register and putting each back. */
  function PreservesEverything
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_offset %rbx, -16
  pushq %rbp
  .cfi_adjust_cfa_offset 8
  .cfi_offset %rbp, -24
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
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  xorl %ebx, %ebx
  xorl %ebp, %ebp
  xorl %r12d, %r12d
  xorl %r13d, %r13d
  xorl %r14d, %r14d
  xorl %r15d, %r15d
  call ReferenceStrToInt32@PLT
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
  popq %r15
  .cfi_adjust_cfa_offset -8
  popq %r14
  .cfi_adjust_cfa_offset -8
  popq %r13
  .cfi_adjust_cfa_offset -8
  popq %r12
  .cfi_adjust_cfa_offset -8
  popq %rbp
  .cfi_adjust_cfa_offset -8
  popq %rbx
  .cfi_adjust_cfa_offset -8
  ret
  endfunc PreservesEverything

  .section .rodata
.Lother:
  .asciz "other"
