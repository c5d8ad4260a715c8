/* The second contributor's IA32 version 4 for x86-64: the scanning routine ValInt32_NEB_IA32_4
   and its wrapper StrToInt32_NEB_IA32_4, each in four placement copies.

   General-purpose integer instructions on 32-bit values only (pointers are 64-bit), single-byte
   loads, no multiply or divide. Only caller-saved registers are used. */

#include "strtoint32/candidate-asm.h"

  .section .note.GNU-stack,"",@progbits
  .text

#include "candidates/NEBScanRoutine.h"

/* Version 4 tests "-" before "+", the decimal digit on the whole register, and prepares the
   success mask after the negation. */
.macro ValInt32_NEB_IA32_4 name, residue
  neb_scan_routine \name, \residue, 45, 43, r8d, after
.endm

/* int32_t StrToInt32_NEB_IA32_4_x(const char* chars = rdi, size_t length = rsi)
   Calls its own copy of the scanning routine with a position slot on the stack and raises in
   place, with the original arguments, when the position is not 0. The frame keeps rsp 16-byte
   aligned at both calls. */
.macro StrToInt32_NEB_IA32_4 name, residue, scan
  placed \residue
  function \name
  sub $24, %rsp
  .cfi_adjust_cfa_offset 24
  mov %rdi, (%rsp)
  mov %rsi, 8(%rsp)
  lea 16(%rsp), %rsi
  call \scan
  cmpl $0, 16(%rsp)
  jne .L\name\()_raise
  add $24, %rsp
  .cfi_adjust_cfa_offset -24
  ret
.L\name\()_raise:
  .cfi_adjust_cfa_offset 24
  mov (%rsp), %rdi
  mov 8(%rsp), %rsi
  call RaiseInvalidInteger  /* never returns */
  endfunc \name
.endm

  ValInt32_NEB_IA32_4 ValInt32_NEB_IA32_4_a, 4
  ValInt32_NEB_IA32_4 ValInt32_NEB_IA32_4_b, 4
  ValInt32_NEB_IA32_4 ValInt32_NEB_IA32_4_c, 4
  ValInt32_NEB_IA32_4 ValInt32_NEB_IA32_4_d, 4

  StrToInt32_NEB_IA32_4 StrToInt32_NEB_IA32_4_a, 4, ValInt32_NEB_IA32_4_a
  StrToInt32_NEB_IA32_4 StrToInt32_NEB_IA32_4_b, 8, ValInt32_NEB_IA32_4_b
  StrToInt32_NEB_IA32_4 StrToInt32_NEB_IA32_4_c, 12, ValInt32_NEB_IA32_4_c
  StrToInt32_NEB_IA32_4 StrToInt32_NEB_IA32_4_d, 0, ValInt32_NEB_IA32_4_d
