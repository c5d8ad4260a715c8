/* The second contributor's IA32 versions 6 and 7 for x86-64: the scanning routine
   ValInt32_NEB_IA32_6 with its compact wrapper StrToInt32_NEB_IA32_6, and the single unrolled
   routine StrToInt32_NEB_IA32_7, each in four placement copies. Both reject through
   RaiseInvalidInteger_NEB(chars, length), reached by a jump with the entry's own arguments.

   General-purpose integer instructions on 32-bit values only (pointers are 64-bit), single-byte
   loads, no multiply or divide. Only caller-saved registers are used. */

#include "strtoint32/candidate-asm.h"

  .section .note.GNU-stack,"",@progbits
  .text

#include "candidates/NEBScanRoutine.h"

/* Version 6 computes version 4's function and positions; it tests "+" before "-", the decimal
   digit on the low byte only, and prepares the success mask before the negation. */
.macro ValInt32_NEB_IA32_6 name, residue
  neb_scan_routine \name, \residue, 43, 45, r8b, before
.endm

/* int32_t StrToInt32_NEB_IA32_6_x(const char* chars = rdi, size_t length = rsi)
   Keeps the arguments and a position slot on the stack (rsp 16-byte aligned at the call), takes
   the position back, and on a non-zero one restores the stack and jumps to the error routine, so
   that it raises as if called by this wrapper's caller. */
.macro StrToInt32_NEB_IA32_6 name, residue, scan
  placed \residue
  function \name
  push %rsi
  .cfi_adjust_cfa_offset 8
  push %rdi
  .cfi_adjust_cfa_offset 8
  push %rax
  .cfi_adjust_cfa_offset 8
  mov %rsp, %rsi
  call \scan
  pop %rcx
  .cfi_adjust_cfa_offset -8
  pop %rdi
  .cfi_adjust_cfa_offset -8
  pop %rsi
  .cfi_adjust_cfa_offset -8
  test %ecx, %ecx
  jnz RaiseInvalidInteger_NEB
  ret
  endfunc \name
.endm

/* Classifies the hexadecimal character in r8d for version 7: d = c - 48 as a byte in r9d, then
   (d OR 32) - 39 folds the letters onto 10 to 15. A character below "0" or above "z" goes to
   `outside`; any other character that is no digit raises. */
.macro hex_digit_7 outside
  mov %r8d, %r9d
  sub %r10b, %r9b
  cmp %r11b, %r9b
  jbe 1f
  cmp $74, %r9b
  ja \outside
  or $32, %r9b
  sub $39, %r9b
  cmp $10, %r9b
  jb RaiseInvalidInteger_NEB
  cmp $15, %r9b
  ja RaiseInvalidInteger_NEB
1:
.endm

/* int32_t StrToInt32_NEB_IA32_7_x(const char* chars = rdi, size_t length = rsi)
   One pass, every failure a jump to RaiseInvalidInteger_NEB with rdi and rsi untouched. The first
   nine decimal and eight hexadecimal digits cannot overflow and run without bound tests.
     rdx = P, pointing past the character read last
     eax = V, the accumulator
     ecx = B: bit 31 the sign, low byte the digits-seen flag
     r8d = c, the current character; r9d = d, its digit value
     r10d = 48 ("0") and r11d = 9, held for the whole scan */
.macro StrToInt32_NEB_IA32_7 name, residue
  placed \residue
  function \name
  test %rdi, %rdi
  jz RaiseInvalidInteger_NEB
  xor %eax, %eax
  xor %ecx, %ecx
  mov $48, %r10d
  mov $9, %r11d
  mov %rdi, %rdx
.L\name\()_blank:
  movzbl (%rdx), %r8d
  inc %rdx
  cmp $32, %r8d
  je .L\name\()_blank
  cmp %r10d, %r8d
  ja .L\name\()_filter
  cmp $36, %r8d
  je .L\name\()_hex
  cmp $45, %r8d
  je .L\name\()_minus
  cmp $43, %r8d
  je .L\name\()_signed
  cmp %r10d, %r8d
  jne RaiseInvalidInteger_NEB
  movzbl (%rdx), %r8d
  inc %rdx
  mov $1, %cl
  jmp .L\name\()_xtest
.L\name\()_minus:
  mov $0x80000000, %ecx
.L\name\()_signed:
  movzbl (%rdx), %r8d
  inc %rdx
  cmp $36, %r8d
  je .L\name\()_hex
  cmp %r10d, %r8d
  jne .L\name\()_filter
  movzbl (%rdx), %r8d
  inc %rdx
  inc %ecx
.L\name\()_filter:
  /* Only the multiples of 8 below 128 pass the filter; of those, "x" and "X" open hex. */
  test $135, %r8b
  jnz .L\name\()_decimal
.L\name\()_xtest:
  mov %r8d, %r9d
  or $32, %r9d
  cmp $120, %r9d
  jne .L\name\()_decimal
  mov $0, %cl
  jmp .L\name\()_hex
.L\name\()_decimal:
  mov %r8d, %r9d
  sub %r10d, %r9d
  cmp %r11d, %r9d
  ja .L\name\()_no_digit
  mov %r9d, %eax
  /* Digits two to nine at fixed offsets, P unmoved. */
  .irp offset, 0, 1, 2, 3, 4, 5, 6, 7
  movzbl \offset(%rdx), %r8d
  mov %r8d, %r9d
  sub %r10d, %r9d
  cmp %r11d, %r9d
  ja .L\name\()_end
  lea (%rax,%rax,4), %eax
  lea (%r9,%rax,2), %eax
  .endr
.L\name\()_decimal_next:
  movzbl 8(%rdx), %r8d
  mov %r8d, %r9d
  sub %r10d, %r9d
  cmp %r11d, %r9d
  ja .L\name\()_range
  cmp $0x0CCCCCCC, %eax
  ja RaiseInvalidInteger_NEB
  lea (%rax,%rax,4), %eax
  lea (%r9,%rax,2), %eax
  inc %rdx
  jmp .L\name\()_decimal_next
.L\name\()_range:
  /* Ten digits can pass the signed range; only 2147483648 under "-" is let through. */
  cmp $0x80000000, %eax
  jb .L\name\()_end
  jne RaiseInvalidInteger_NEB
  test %ecx, %ecx
  jns RaiseInvalidInteger_NEB
  jmp .L\name\()_end
.L\name\()_no_digit:
  test %cl, %cl
  jz RaiseInvalidInteger_NEB
.L\name\()_end:
  test %r8d, %r8d
  jnz RaiseInvalidInteger_NEB
  sar $31, %ecx
  xor %ecx, %eax
  sub %ecx, %eax
  ret
.L\name\()_hex:
  movzbl (%rdx), %r8d
  inc %rdx
  hex_digit_7 RaiseInvalidInteger_NEB
  mov %r9d, %eax
  /* Digits two to eight. */
  .rept 7
  movzbl (%rdx), %r8d
  inc %rdx
  hex_digit_7 .L\name\()_end
  shl $4, %eax
  or %r9d, %eax
  .endr
.L\name\()_hex_next:
  movzbl (%rdx), %r8d
  hex_digit_7 .L\name\()_end
  cmp $0x0FFFFFFF, %eax
  ja RaiseInvalidInteger_NEB
  shl $4, %eax
  or %r9d, %eax
  inc %rdx
  jmp .L\name\()_hex_next
  endfunc \name
.endm

  ValInt32_NEB_IA32_6 ValInt32_NEB_IA32_6_a, 4
  ValInt32_NEB_IA32_6 ValInt32_NEB_IA32_6_b, 8
  ValInt32_NEB_IA32_6 ValInt32_NEB_IA32_6_c, 12
  ValInt32_NEB_IA32_6 ValInt32_NEB_IA32_6_d, 0

  StrToInt32_NEB_IA32_6 StrToInt32_NEB_IA32_6_a, 0, ValInt32_NEB_IA32_6_a
  StrToInt32_NEB_IA32_6 StrToInt32_NEB_IA32_6_b, 8, ValInt32_NEB_IA32_6_b
  StrToInt32_NEB_IA32_6 StrToInt32_NEB_IA32_6_c, 4, ValInt32_NEB_IA32_6_c
  StrToInt32_NEB_IA32_6 StrToInt32_NEB_IA32_6_d, 12, ValInt32_NEB_IA32_6_d

  StrToInt32_NEB_IA32_7 StrToInt32_NEB_IA32_7_a, 4
  StrToInt32_NEB_IA32_7 StrToInt32_NEB_IA32_7_b, 8
  StrToInt32_NEB_IA32_7 StrToInt32_NEB_IA32_7_c, 12
  StrToInt32_NEB_IA32_7 StrToInt32_NEB_IA32_7_d, 0
