/* The checked calls of candidates on x86-64 (System V): one run of calls over this thread's
   frame (validation/CallFrame.h), the rejection hook that the raise routines jump to, and the
   recovery point that a violation, a fault or a stall comes back to.

   Across a run rbx, rbp and r12 to r15 hold the frame's random values; the loop keeps nothing of
   its own in registers, only in its stack frame, which it trusts once the stack pointer is back
   where it was (checked after every call against the thread's frame). The registers, the
   direction flag, the x87 control word and MXCSR are checked as the frame's Checks says: after
   every call, or at the end of the run and at each rejection with one register looked at after
   every call, so that the loop costs little more than a bare one. */

#include "strtoint32/candidate-asm.h"
#include "validation/CallFrame.h"

  .section .note.GNU-stack,"",@progbits
  .text

/* The frame lives in the executable's static TLS block (local-exec model). */
#define FIELD(name) %fs:S32CallFrame@tpoff + S32_FRAME_##name
#define RANDOM_VALUE(offset) %fs:S32CallFrame@tpoff + S32_FRAME_RANDOM + offset

/* The loop's own stack frame, at the loop's stack pointer, with copies from the thread's frame. */
#define LOOP_CURSOR S32_LOOP_CURSOR
#define LOOP_CURSOR_END (S32_LOOP_CURSOR + 8)
#define LOOP_TEXT_BIAS (S32_LOOP_CURSOR + 16)
#define LOOP_CANDIDATE (S32_LOOP_CURSOR + 24)
#define LOOP_FRAME_SIZE (S32_LOOP_CURSOR + 40)  /* keeps rsp 16-byte aligned at the calls */

/* A callee-saved register pushed on the stack, and popped back, with its unwind information. */
.macro save_register reg
  pushq \reg
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset \reg, 0
.endm

.macro restore_register reg
  popq \reg
  .cfi_adjust_cfa_offset -8
  .cfi_restore \reg
.endm

.macro load_registers
  movq RANDOM_VALUE(0), %rbx
  movq RANDOM_VALUE(8), %rbp
  movq RANDOM_VALUE(16), %r12
  movq RANDOM_VALUE(24), %r13
  movq RANDOM_VALUE(32), %r14
  movq RANDOM_VALUE(40), %r15
.endm

/* Goes to `fail` with r9d naming the first register that differs from its value. */
.macro check_registers fail
  movl $1, %r9d
  cmpq RANDOM_VALUE(0), %rbx
  jne \fail
  movl $2, %r9d
  cmpq RANDOM_VALUE(8), %rbp
  jne \fail
  movl $3, %r9d
  cmpq RANDOM_VALUE(16), %r12
  jne \fail
  movl $4, %r9d
  cmpq RANDOM_VALUE(24), %r13
  jne \fail
  movl $5, %r9d
  cmpq RANDOM_VALUE(32), %r14
  jne \fail
  movl $6, %r9d
  cmpq RANDOM_VALUE(40), %r15
  jne \fail
.endm

/* r8d = 1 when all six registers hold their values, else 0. */
.macro registers_as_loaded
  xorl %r8d, %r8d
  cmpq RANDOM_VALUE(0), %rbx
  jne 1f
  cmpq RANDOM_VALUE(8), %rbp
  jne 1f
  cmpq RANDOM_VALUE(16), %r12
  jne 1f
  cmpq RANDOM_VALUE(24), %r13
  jne 1f
  cmpq RANDOM_VALUE(32), %r14
  jne 1f
  cmpq RANDOM_VALUE(40), %r15
  jne 1f
  movl $1, %r8d
1:
.endm

/* Goes to `fail` with r9d naming what differs from the harness's: the direction flag, the x87
   control word, the control bits of MXCSR. */
.macro check_control fail
  pushfq
  .cfi_adjust_cfa_offset 8
  popq %r9
  .cfi_adjust_cfa_offset -8
  testl $0x400, %r9d
  movl $S32_REASON_DIRECTION_FLAG, %r9d
  jnz \fail
  fnstcw FIELD(SCRATCH_CW)
  movzwl FIELD(SCRATCH_CW), %r9d
  cmpw FIELD(X87_CW), %r9w
  movl $S32_REASON_X87_CONTROL, %r9d
  jne \fail
  stmxcsr FIELD(SCRATCH_MXCSR)
  movl FIELD(SCRATCH_MXCSR), %r9d
  xorl FIELD(MXCSR), %r9d
  testl $S32_MXCSR_CONTROL_MASK, %r9d
  movl $S32_REASON_MXCSR, %r9d
  jnz \fail
.endm

/* Goes to `fail` with r9d naming what the candidate left in use: the x87 stack (a value pushed
   and not popped, or MMX state without EMMS), the upper halves of the vector registers (without
   VZEROUPPER), where the processor reports it. Only after check_control, whose x87 control word
   it puts back; uses eax, ecx, edx. */
.macro check_state fail
  fnstenv FIELD(X87_ENV)
  fldcw FIELD(X87_CW)  /* fnstenv masks every x87 exception */
  cmpw $S32_X87_TAG_EMPTY, FIELD(X87_ENV) + S32_X87_ENV_TAG
  movl $S32_REASON_X87_STACK, %r9d
  jne \fail
  cmpb $0, FIELD(UPPER_CHECK)
  je .Lstate_checked\@
  movl $1, %ecx
  xgetbv
  testl $S32_XINUSE_UPPER_MASK, %eax
  movl $S32_REASON_UPPER_VECTOR, %r9d
  jnz \fail
.Lstate_checked\@:
.endm

/* The harness's x87 and vector state back: an empty x87 stack with its control word, the upper
   halves of the vector registers clear. */
.macro restore_state
  fninit
  fldcw FIELD(X87_CW)
  cmpb $0, FIELD(UPPER_CHECK)
  je .Lstate_restored\@
  vzeroupper
.Lstate_restored\@:
.endm

/* Goes to `otherwise` unless rdi, rsi are the text of the current call (any storage for an empty
   one); r10 = the loop's stack pointer; leaves rdx = the cursor. A copy of the text goes to
   `otherwise` too and is judged by its message after the throw. */
.macro quotes_whole_text otherwise
  movq LOOP_CURSOR(%r10), %rdx
  movq LOOP_TEXT_BIAS(%r10), %rax
  leaq (%rax,%rdx,2), %rax
  cmpq 8(%rax), %rsi
  jne \otherwise
  testq %rsi, %rsi
  jz 1f
  cmpq (%rax), %rdi
  jne \otherwise
1:
.endm

/* *rdx = {0, Rejected}. */
.macro store_rejection
  movabsq $0x100000000, %rax
  movq %rax, (%rdx)
.endm

/* Frames below the loop's stack pointer were left without unwinding: under AddressSanitizer their
   shadow is cleared, as a throw would have cleared it. rsp = the loop's stack pointer. */
.macro unpoison_abandoned
  .weak __asan_unpoison_memory_region
  movq __asan_unpoison_memory_region@GOTPCREL(%rip), %rax
  testq %rax, %rax
  jz 2f
  movq FIELD(ABANDONED_SP), %rdi
  cmpq FIELD(STACK_LOW), %rdi
  jae 1f
  movq FIELD(STACK_LOW), %rdi
1:
  movq %rsp, %rsi
  subq %rdi, %rsi
  jbe 2f
  call *%rax
2:
.endm

/* One call at rdx, its result stored and the cursor moved on (rdx too), with the registers and
   the control state checked after it as the arguments say. In a deferred run `watched` names the
   one register looked at after this call (`all` for every one); a difference there sends the run
   to the recheck that pins it. */
.macro one_call registers, control, watched=none, offset=0
  movq LOOP_TEXT_BIAS(%rsp), %rax
  movq (%rax,%rdx,2), %rdi
  movq 8(%rax,%rdx,2), %rsi
  call *LOOP_CANDIDATE(%rsp)
  movq %rsp, %rcx  /* compared as a copy: rsp itself as an operand costs a stack sync */
  cmpq FIELD(LOOP_RSP), %rcx
  jne .Lstack_broken
  movq LOOP_CURSOR(%rsp), %rdx
  movl %eax, %ecx  /* zero-extended by a move the processor may eliminate */
  movq %rcx, (%rdx)  /* Value, and Rejected false */
  .if \registers
  check_registers .Lbroken
  .endif
  .if \control
  check_control .Lbroken
  check_state .Lbroken
  movq LOOP_CURSOR(%rsp), %rdx
  .endif
  .ifc \watched,all
  check_registers .Lunverified
  .else
  .ifnc \watched,none
  cmpq RANDOM_VALUE(\offset), \watched
  jne .Lregister_differs
  .endif
  .endif
  addq $8, %rdx
  movq %rdx, LOOP_CURSOR(%rsp)
.endm

/* The calls from the cursor to its end, four at a time while four are left, so that the test for
   the end costs a quarter. */
.macro calls_loop kind, registers, control
.Lcalls_\kind:
  movq LOOP_CURSOR(%rsp), %rdx
.Lnext_\kind:  /* rdx: the cursor */
  leaq 24(%rdx), %rax
  cmpq LOOP_CURSOR_END(%rsp), %rax
  jae .Llast_\kind
.Lfour_\kind:
  one_call \registers, \control
  one_call \registers, \control
  one_call \registers, \control
  one_call \registers, \control
  leaq 24(%rdx), %rax
  cmpq LOOP_CURSOR_END(%rsp), %rax
  jb .Lfour_\kind
.Llast_\kind:
  cmpq LOOP_CURSOR_END(%rsp), %rdx
  jae .Lrun_done_\kind
  one_call \registers, \control
  jmp .Llast_\kind
.Lcall_done_\kind:  /* from the hook, rdx: the result of the call just finished */
  addq $8, %rdx
  movq %rdx, LOOP_CURSOR(%rsp)
  jmp .Lnext_\kind
.Lrun_done_\kind:
.endm

/* The calls of a deferred run, seven at a time while fourteen are left, each followed by a look at
   one register: every register is looked at once in seven calls (rbx twice), an odd stride, so
   that a register changed on every call, or changed and changed back, shows at one of its first
   two looks, for the cost of one comparison per call. The last calls of the run, fewer than
   fourteen, look at every register. */
.macro deferred_calls_loop
.Lcalls_deferred:
  movq LOOP_CURSOR(%rsp), %rdx
.Lnext_deferred:  /* rdx: the cursor */
  leaq 104(%rdx), %rax
  cmpq LOOP_CURSOR_END(%rsp), %rax
  jae .Llast_deferred
.Lseven_deferred:
  one_call 0, 0, %rbx, 0
  one_call 0, 0, %rbp, 8
  one_call 0, 0, %r12, 16
  one_call 0, 0, %r13, 24
  one_call 0, 0, %r14, 32
  one_call 0, 0, %r15, 40
  one_call 0, 0, %rbx, 0
  leaq 104(%rdx), %rax
  cmpq LOOP_CURSOR_END(%rsp), %rax
  jb .Lseven_deferred
.Llast_deferred:
  cmpq LOOP_CURSOR_END(%rsp), %rdx
  jae .Lrun_done_deferred
  one_call 0, 0, all
  jmp .Llast_deferred
.Lcall_done_deferred:  /* from the hook, rdx: the result of the call just finished */
  addq $8, %rdx
  movq %rdx, LOOP_CURSOR(%rsp)
  jmp .Lnext_deferred
.Lrun_done_deferred:
.endm

/* uint32_t S32RunCalls(void)
   Calls the frame's candidate for the results from Cursor to CursorEnd and returns how the run
   ended (S32_EXIT_...), with Cursor at the call concerned. A throw out of a candidate passes
   through this frame, which gives the harness its registers back by its CFI; its personality
   routine (S32RunCallsPersonality) takes the cursor back and disarms the run on the way. */
  .p2align 4
  function S32RunCalls
  .cfi_personality 0x9b, .Lpersonality
  save_register %rbp
  save_register %rbx
  save_register %r12
  save_register %r13
  save_register %r14
  save_register %r15
  subq $LOOP_FRAME_SIZE, %rsp
  .cfi_adjust_cfa_offset LOOP_FRAME_SIZE
  movq FIELD(CURSOR), %rax
  movq %rax, LOOP_CURSOR(%rsp)
  movq FIELD(CURSOR_END), %rax
  movq %rax, LOOP_CURSOR_END(%rsp)
  movq FIELD(TEXT_BIAS), %rax
  movq %rax, LOOP_TEXT_BIAS(%rsp)
  movq FIELD(CANDIDATE), %rax
  movq %rax, LOOP_CANDIDATE(%rsp)
  stmxcsr FIELD(MXCSR)
  fnstcw FIELD(X87_CW)
  cmpb $0, FIELD(UPPER_CHECK)
  je 1f
  vzeroupper  /* what the run finds in use is the candidate's */
1:
  load_registers
  /* Armed: from here on a fault or a stall comes back to S32CallRecovery. */
  movq %rsp, FIELD(LOOP_RSP)
  cmpb $S32_CHECKS_REGISTERS, FIELD(CHECKS)
  je .Lcalls_registers
  ja .Lcalls_all

  deferred_calls_loop
  check_registers .Lunverified
  check_control .Lunverified
  check_state .Lunverified
  jmp .Ldone

  calls_loop registers, 1, 0
  check_control .Lunverified
  check_state .Lunverified
  jmp .Ldone

  calls_loop all, 1, 1
.Ldone:
  xorl %eax, %eax  /* S32_EXIT_DONE */
.Lreturn:  /* rsp: the loop's stack pointer */
  movq LOOP_CURSOR(%rsp), %rdx
  movq %rdx, FIELD(CURSOR)
  movq $0, FIELD(LOOP_RSP)
  .cfi_remember_state
  addq $LOOP_FRAME_SIZE, %rsp
  .cfi_adjust_cfa_offset -LOOP_FRAME_SIZE
  restore_register %r15
  restore_register %r14
  restore_register %r13
  restore_register %r12
  restore_register %rbx
  restore_register %rbp
  ret
  .cfi_restore_state

/* Back into the loop after the result at rdx, from the hook. */
.Lcontinue:
  cmpb $S32_CHECKS_REGISTERS, FIELD(CHECKS)
  je .Lcall_done_registers
  ja .Lcall_done_all
  jmp .Lcall_done_deferred

.Lstack_broken:
  movl $S32_REASON_STACK_POINTER, %r9d
.Lbroken:  /* r9d: the reason */
  movl $S32_EXIT_BROKEN, %eax
  jmp .Lleave
.Lregister_differs:  /* names the first register that differs, for the recheck's fallback */
  check_registers .Lunverified
.Lunverified:  /* r9d: the reason */
  movl $S32_EXIT_UNVERIFIED, %eax
.Lleave:  /* eax: how the run ended, r9d: why */
  movl %eax, FIELD(EXIT)
  movl %r9d, FIELD(REASON)
  movq %rsp, FIELD(ABANDONED_SP)

/* The way back from anywhere inside the run: rsp may be anything, every register the candidate's.
   Puts back the harness's stack pointer, direction flag, x87 control word and MXCSR, and returns
   the frame's Exit; the epilogue pops the harness's registers. */
  .globl S32CallRecovery
  .type S32CallRecovery, @function
S32CallRecovery:
  movq FIELD(LOOP_RSP), %rsp
  cld
  restore_state
  ldmxcsr FIELD(MXCSR)
  unpoison_abandoned
  movl FIELD(EXIT), %eax
  jmp .Lreturn
  endfunc S32RunCalls

  .section .data.rel.ro.local,"aw"
  .p2align 3
.Lpersonality:
  .quad S32RunCallsPersonality
  .text

/* The target of RejectionHook: reached by a jump from RaiseInvalidInteger with rdi, rsi = the
   rejected text and every other register and the stack as the raise routine found them. Uses only
   scratch registers, so that a rejection it does not take over is thrown exactly as without it. */
  .p2align 4
  function S32RejectionEntry
  movq FIELD(LOOP_RSP), %r10
  testq %r10, %r10
  jz .Lthrow
  check_control .Lhook_control_broken
  leaq 8(%rsp), %rax
  cmpq %r10, %rax
  ja .Lhook_stack_broken
  jb .Lin_frame

  /* A tail jump: the stack is as at the candidate's entry, so its registers must be as loaded. */
  check_registers .Lhook_registers_broken
  quotes_whole_text .Lthrow_verified
  cmpb $0, FIELD(FAST)
  je .Lthrow_verified
  store_rejection
  movq %r10, %rsp
  jmp .Lcontinue

.Lin_frame:
  /* Raised from inside the candidate's frames, whose registers are their own: the calls before it
     kept theirs if they were checked after every call, or if the registers still hold the values
     loaded. */
  registers_as_loaded
  cmpb $S32_CHECKS_REGISTERS, FIELD(CHECKS)
  jb 1f
  movl $1, %r8d
1:
  movb %r8b, FIELD(VERIFIED)
  quotes_whole_text .Lthrow
  cmpb $0, FIELD(FAST)
  je .Lthrow
  store_rejection
  movq %rsp, FIELD(ABANDONED_SP)
  movq %r10, %rsp
  unpoison_abandoned
  cmpb $0, FIELD(VERIFIED)
  movb $0, FIELD(VERIFIED)
  je .Lrejected_unverified
  load_registers
  movq LOOP_CURSOR(%rsp), %rdx
  jmp .Lcontinue

.Lrejected_unverified:  /* rsp: the loop's; what the rejecting call left is seen before the
                          recovery clears it */
  check_state .Lunverified
  movl $S32_EXIT_REJECTED, %eax
  xorl %r9d, %r9d
  jmp .Lleave
.Lhook_stack_broken:
  movl $S32_REASON_STACK_POINTER, %r9d
  jmp .Lbroken
/* r9d: the reason, pinned to this call when the calls before it were checked for it. */
.Lhook_registers_broken:
  cmpb $S32_CHECKS_REGISTERS, FIELD(CHECKS)
  jae .Lbroken
  jmp .Lunverified
.Lhook_control_broken:
  cmpb $S32_CHECKS_ALL, FIELD(CHECKS)
  je .Lbroken
  jmp .Lunverified
.Lthrow_verified:
  movb $1, FIELD(VERIFIED)
.Lthrow:
  jmp ThrowInvalidInteger@PLT
  endfunc S32RejectionEntry

/* uint32_t S32ControlReason(void)
   After a throw out of a run: what the candidate left changed of the direction flag, the x87
   control word, MXCSR, the x87 stack and the upper vector state (S32_REASON_..., 0 for nothing),
   with the harness's put back. */
  .p2align 4
  function S32ControlReason
  check_control 1f
  check_state 1f
  xorl %r9d, %r9d
1:
  cld
  restore_state
  ldmxcsr FIELD(MXCSR)
  movl %r9d, %eax
  ret
  endfunc S32ControlReason

/* uint32_t S32StateReason(void)
   After calls outside a checked run (a timed loop): what they left of the x87 stack and the upper
   vector state (S32_REASON_..., 0 for nothing), with the harness's put back. The x87 control word
   to put back is the one in use. */
  .p2align 4
  function S32StateReason
  fnstcw FIELD(X87_CW)
  check_state 1f
  xorl %r9d, %r9d
1:
  restore_state
  movl %r9d, %eax
  ret
  endfunc S32StateReason

/* void S32RunBareCalls(const TTextRef* texts, TCallResult* results, size_t count,
                        TStrToInt32Function candidate)
   The calls of a batch with nothing checked: what the checked calls are measured against. The
   loop is the one a compiler makes (pointers, end and candidate in callee-saved registers) at a
   fixed alignment, so that its speed does not move with the code around it. A throw passes
   through it. */
  .p2align 6
  function S32RunBareCalls
  save_register %rbx
  save_register %r12
  save_register %r13
  save_register %r14
  save_register %r15  /* keeps rsp 16-byte aligned at the calls */
  movq %rdi, %rbx
  movq %rsi, %r12
  leaq (%rsi,%rdx,8), %r13
  movq %rcx, %r14
  cmpq %r13, %r12
  jae 2f
  .p2align 4
1:
  movq (%rbx), %rdi
  movq 8(%rbx), %rsi
  call *%r14
  movl %eax, %eax
  movq %rax, (%r12)  /* Value, and Rejected false */
  addq $16, %rbx
  addq $8, %r12
  cmpq %r13, %r12
  jb 1b
2:
  restore_register %r15
  restore_register %r14
  restore_register %r13
  restore_register %r12
  restore_register %rbx
  ret
  endfunc S32RunBareCalls
