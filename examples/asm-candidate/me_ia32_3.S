/* StrToInt32_ME_IA32_3: one pass over the text with single-byte loads, in four placement copies.
   int32_t f(const char* chars = rdi, size_t length = rsi); uses caller-saved registers only:
   rcx the index, eax the character, edx/rdx the value, r8d 1 for "-", r9 the digit, r10 the
   decimal limit. A rejection jumps to RaiseInvalidInteger with rdi and rsi untouched. */
#include <strtoint32/candidate-asm.h>

  .section .note.GNU-stack,"",@progbits
  .text

.macro me_ia32_3_body
  test %rdi, %rdi
  jz 9f
  xor %ecx, %ecx
1:                              /* leading blanks */
  movzbl (%rdi,%rcx), %eax
  cmp $' ', %al
  jne 2f
  inc %rcx
  jmp 1b
2:                              /* the sign */
  xor %r8d, %r8d
  cmp $'+', %al
  je 3f
  cmp $'-', %al
  jne 4f
  mov $1, %r8d
3:
  inc %rcx
  movzbl (%rdi,%rcx), %eax
4:                              /* the prefix: "$", "x", "X", "0x" or "0X" */
  cmp $'$', %al
  je 6f
  mov %eax, %edx
  or $0x20, %dl
  cmp $'x', %dl
  je 6f
  cmp $'0', %al
  jne 10f
  movzbl 1(%rdi,%rcx), %edx
  or $0x20, %dl
  cmp $'x', %dl
  jne 10f
  inc %rcx
6:                              /* hexadecimal digits, at most 32 bits of them */
  inc %rcx
  movzbl (%rdi,%rcx), %eax
  test %al, %al
  jz 9f
  xor %edx, %edx
7:
  lea -'0'(%rax), %r9d
  cmp $9, %r9d
  jbe 8f
  or $0x20, %eax
  sub $'a', %eax
  cmp $5, %eax
  ja 9f
  lea 10(%rax), %r9d
8:
  test $0xF0000000, %edx
  jnz 9f
  shl $4, %edx
  or %r9d, %edx
  inc %rcx
  movzbl (%rdi,%rcx), %eax
  test %al, %al
  jnz 7b
  jmp 11f
10:                             /* decimal digits, up to 2147483647 or, after "-", 2147483648 */
  test %al, %al
  jz 9f
  xor %edx, %edx
  mov $0x7FFFFFFF, %r10d
  add %r8d, %r10d
12:
  lea -'0'(%rax), %r9d
  cmp $9, %r9d
  ja 9f
  lea (%rdx,%rdx,4), %rdx
  lea (%r9,%rdx,2), %rdx
  cmp %r10, %rdx
  ja 9f
  inc %rcx
  movzbl (%rdi,%rcx), %eax
  test %al, %al
  jnz 12b
11:                             /* the result, negated after "-" */
  mov %edx, %eax
  test %r8d, %r8d
  jz 13f
  neg %eax
13:
  ret
9:
  jmp RaiseInvalidInteger@PLT
.endm

  placed_copies StrToInt32_ME_IA32_3, me_ia32_3_body, 0, 4, 8, 12
