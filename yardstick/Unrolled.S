/* Designs 4 and 5: fully unrolled x86-64 code for a processor that has learned the texts'
   branches. When the same texts come back, the time goes to the instructions, to the branches
   that depend on the text (each one the predictor has to learn) and to the loads they wait on.

   Design 4, one byte at a time. A decimal digit costs a load, a subtraction, a fused compare and
   branch and two LEAs (x10 + digit); a hexadecimal digit a load, a table load, a fused compare
   and branch, a shift and an OR. Each digit position is its own code, so the length is known
   from where the run left the code and no counter or bound is kept; the sign and the prefix
   select one of several copies of the digit code, each with its sign and its offset from the
   start built in. The first nine decimal or eight hexadecimal digits cannot overflow; the tenth
   decimal digit is checked once, and only longer runs (leading zeros) go to a loop with a
   bound. Blanks are skipped a word at a time, and blanks and "+" go to copies of the digit code
   that address the text through rdx. "0x" and "0X" are found where a decimal run of one "0"
   ends in "x" or "X".

   Design 5, design 4 with the digits from offset 4 on read two bytes at a time when the text
   lies at an even address (as heap strings do): the aligned 16-bit word at an even offset lies
   inside one aligned word of the text, so it may be read whenever its first byte is a character
   of the text or its NUL. One table lookup gives two decimal or hexadecimal digits, or a last
   digit and the NUL, or the NUL; the last digit is taken without a branch (CMOV), so a longer
   text passes about half as many branches that depend on its length. Shorter texts, which end
   before offset 4, and the blanks' copies run as in design 4.

   int32_t StrToInt32_S32_IA32_4_a / _5_a(const char* chars = rdi, size_t length = rsi)
   Caller-saved registers only: eax the value, ecx the character (minus "0" in the decimal
   code, its table value in the hexadecimal code) or a pair's code, rdx the text after blanks or
   "+" or a scratch value, r8 a table, r9 0 or -1 for the sign or a scratch value and r10 a bound
   in the loops. A rejection jumps to RaiseInvalidInteger with rdi and rsi untouched. */
#include "strtoint32/candidate-asm.h"

  .section .note.GNU-stack,"",@progbits

  .section .rodata
  .p2align 6
/* A byte's hexadecimal value: 0 to 15 for a digit of either case, 16 for the NUL, 255 else. */
.Lhex_values:
  .byte 16
  .fill 47, 1, 255
  .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
  .fill 7, 1, 255
  .byte 10, 11, 12, 13, 14, 15
  .fill 26, 1, 255
  .byte 10, 11, 12, 13, 14, 15
  .fill 153, 1, 255
  .p2align 3
/* Eight blanks, for the runs of them that are skipped a word at a time. */
.Lblanks:
  .quad 0x2020202020202020

  .text

/* Gives the result: the magnitude in eax, negated under "-". */
.macro result negative
  .if \negative
  neg %eax
  .endif
  ret
.endm

/* ---- Design 4, and the routine of both ---- */

/* Moves rdx past the run of bytes equal to the byte repeated in \pattern, a word at a time: the
   aligned word of rdx shifted down to rdx, where the first byte that differs is the first set
   bit of its XOR with \pattern; the next word is read only when every byte to the end of this
   one matched. Uses rax and rcx. */
.macro skip_run n, tag, pattern
.L\n\()_\tag\()_word:
  lea (,%rdx,8), %ecx
  mov %rdx, %rax
  and $-8, %rax
  mov (%rax), %rax
  xor \pattern(%rip), %rax
  shr %cl, %rax
  bsf %rax, %rax
  jz .L\n\()_\tag\()_next
  shr $3, %eax
  add %rax, %rdx
  jmp .L\n\()_\tag\()_done
.L\n\()_\tag\()_next:
  or $7, %rdx
  inc %rdx
  jmp .L\n\()_\tag\()_word
.L\n\()_\tag\()_done:
.endm

/* ---- Design 5: the pairs after offset 4 ---- */

/* The decimal pair at \k(%rdi) (r8 the table): two digits more, or the end at \exit. */
.macro pair_step k, exit, wide=0
  movzwl \k(%rdi), %ecx
  movzbl (%r8,%rcx), %ecx
  cmp $99, %ecx
  ja \exit
  .if \wide
  imul $100, %rax, %rax
  add %rcx, %rax
  .else
  imul $100, %eax, %eax
  add %ecx, %eax
  .endif
.endm

/* The end of a decimal run in the pair whose code is in ecx: a last digit (100 to 109), the NUL
   (110), or anything else, which goes to \invalid. The last digit is taken without a branch. */
.macro pair_end invalid, negative
  lea (%rax,%rax,4), %edx
  lea -100(%rcx,%rdx,2), %edx
  cmp $110, %ecx
  ja \invalid
  cmovb %edx, %eax
  result \negative
.endm

/* The hexadecimal pair at \k(%rdi) (r8 the table): two digits more, or the end at \exit. */
.macro hex_pair_step k, exit
  movzwl \k(%rdi), %ecx
  movzwl (%r8,%rcx,2), %ecx
  cmp $255, %ecx
  ja \exit
  shl $8, %eax
  or %ecx, %eax
.endm

/* The end of a hexadecimal run in the pair whose code is in ecx: a last digit (0x100 to 0x10F),
   the NUL (0x200), or anything else, which goes to \invalid. */
.macro hex_pair_end invalid, negative
  mov %eax, %edx
  shl $4, %edx
  movzbl %cl, %r9d
  or %r9d, %edx
  cmp $0x200, %ecx
  ja \invalid
  cmovb %edx, %eax
  result \negative
.endm

/* From offset 4 of a text at an even address, the rest of a digit run in pairs (r8 the pair
   table): \before digits before offset 4, at most \most digits, \hex or decimal. Two digits more
   while they fit; then the end, a last digit or the NUL, at \tag's end label; a run of more
   digits (leading zeros) goes on in the single-byte loop. */
.macro pair_tail n, tag, before, most, hex, negative
  .if \hex
  lea S32HexPairs(%rip), %r8
  .else
  lea S32DecimalPairs(%rip), %r8
  .endif
  .irp k, 4, 6, 8, 10
  .if \before + \k - 4 + 2 <= \most
  /* Two digits more fit. */
  .if \hex
  hex_pair_step \k, .L\n\()_\tag\()_pair_end
  .else
  pair_step \k, .L\n\()_\tag\()_pair_end, (\before+\k-4+2>9)
  .endif
  .elseif \before + \k - 4 + 1 == \most
  /* One digit more fits: two go on in the loop. */
  movzwl \k(%rdi), %ecx
  .if \hex
  movzwl (%r8,%rcx,2), %ecx
  cmp $255, %ecx
  .else
  movzbl (%r8,%rcx), %ecx
  cmp $99, %ecx
  .endif
  ja .L\n\()_\tag\()_pair_last
  lea \k(%rdi), %rdx
  jmp .L\n\()_\tag\()_pair_long
  .elseif \before + \k - 4 == \most
  /* No digit more fits: only the NUL. */
  cmpb $0, \k(%rdi)
  je .L\n\()_\tag\()_pair_full
  lea \k(%rdi), %rdx
  jmp .L\n\()_\tag\()_pair_long
  .endif
  .endr
.L\n\()_\tag\()_pair_last:
  .if \hex
  hex_pair_end .L\n\()_reject, \negative
  .elseif \most == \before + 6 + 1
  /* The tenth decimal digit, in 64 bits, and its bound. */
  lea (%rax,%rax,4), %rdx
  lea -100(%rcx,%rdx,2), %rdx
  cmp $110, %ecx
  ja .L\n\()_reject
  cmovb %rdx, %rax
  mov $0x7FFFFFFF + \negative, %edx
  cmp %rdx, %rax
  ja .L\n\()_reject
  result \negative
  .endif
.L\n\()_\tag\()_pair_full:
  .if \hex == 0
  mov $0x7FFFFFFF + \negative, %edx
  cmp %rdx, %rax
  ja .L\n\()_reject
  .endif
  result \negative
.L\n\()_\tag\()_pair_end:
  .if \hex
  hex_pair_end .L\n\()_reject, \negative
  .else
  pair_end .L\n\()_reject, \negative
  .endif
.L\n\()_\tag\()_pair_long:
  /* rdx at the first character after the digits that fit: a digit goes on in the loop. */
  movzbl (%rdx), %ecx
  mov $-\negative, %r9
  .if \hex
  lea .Lhex_values(%rip), %r8
  movzbl (%r8,%rcx), %ecx
  cmp $15, %ecx
  ja .L\n\()_reject
  jmp .L\n\()_long_hex
  .else
  sub $'0', %ecx
  cmp $9, %ecx
  ja .L\n\()_reject
  jmp .L\n\()_long_decimal
  .endif
.endm

/* The decimal digits after the first, whose value is in eax, the first at \disp(\base).
   \hex_after_zero: the hexadecimal code for the digits after "0x" at \disp(\base). */
.macro decimal_digits n, tag, base, disp, negative, hex_after_zero, tails=0
  .irp k, 1, 2, 3, 4, 5, 6, 7, 8
  .if \tails && \disp + \k == 4
  test $1, %dil
  jnz .L\n\()_\tag\()_bytes
  pair_tail \n, \tag, (4-\disp), 10, 0, \negative
.L\n\()_\tag\()_bytes:
  .endif
  movzbl \disp+\k(%\base), %ecx
  sub $'0', %ecx
  cmp $9, %ecx
  .if \k == 1
  ja .L\n\()_\tag\()_end1
  .else
  ja .L\n\()_\tag\()_end
  .endif
  lea (%rax,%rax,4), %eax
  lea (%rcx,%rax,2), %eax
  .endr
  /* The tenth digit, in 64 bits, and its bound. */
  movzbl \disp+9(%\base), %ecx
  sub $'0', %ecx
  cmp $9, %ecx
  ja .L\n\()_\tag\()_end
  lea (%rax,%rax,4), %rax
  lea (%rcx,%rax,2), %rax
  movzbl \disp+10(%\base), %ecx
  sub $'0', %ecx
  cmp $9, %ecx
  jbe .L\n\()_\tag\()_long
  cmp $-'0', %ecx
  jne .L\n\()_reject
  mov $0x7FFFFFFF + \negative, %ecx
  cmp %rcx, %rax
  ja .L\n\()_reject
  result \negative
.L\n\()_\tag\()_end:
  cmp $-'0', %ecx
  jne .L\n\()_reject
  result \negative
.L\n\()_\tag\()_end1:
  cmp $-'0', %ecx
  jne .L\n\()_\tag\()_prefix
  result \negative
.L\n\()_\tag\()_prefix:
  /* One digit and a non-digit: "0x" or "0X" opens hexadecimal digits; anything else rejects. */
  test %eax, %eax
  jnz .L\n\()_reject
  movzbl \disp+1(%\base), %ecx
  or $0x20, %ecx
  cmp $'x', %ecx
  je \hex_after_zero
  jmp .L\n\()_reject
.L\n\()_\tag\()_long:
  lea \disp+10(%\base), %rdx
  mov $-\negative, %r9
  jmp .L\n\()_long_decimal
.endm

/* The hexadecimal digits at \disp(\base), starting at label \start. */
.macro hex_digits n, start, tag, base, disp, negative, tails=0
\start:
  lea .Lhex_values(%rip), %r8
  movzbl \disp(%\base), %ecx
  movzbl (%r8,%rcx), %eax
  cmp $15, %eax
  ja .L\n\()_reject
  .irp k, 1, 2, 3, 4, 5, 6, 7
  .if \tails && \disp + \k == 4
  test $1, %dil
  jnz .L\n\()_\tag\()_bytes
  pair_tail \n, \tag, (4-\disp), 8, 1, \negative
.L\n\()_\tag\()_bytes:
  .endif
  movzbl \disp+\k(%\base), %ecx
  movzbl (%r8,%rcx), %ecx
  cmp $15, %ecx
  ja .L\n\()_\tag\()_end
  shl $4, %eax
  or %ecx, %eax
  .endr
  movzbl \disp+8(%\base), %ecx
  movzbl (%r8,%rcx), %ecx
  cmp $15, %ecx
  jbe .L\n\()_\tag\()_long
.L\n\()_\tag\()_end:
  cmp $16, %ecx
  jne .L\n\()_reject
  result \negative
.L\n\()_\tag\()_long:
  lea \disp+8(%\base), %rdx
  mov $-\negative, %r9
  jmp .L\n\()_long_hex
.endm

/* After "-" at \disp(\base), or what follows blanks or "+": eax holds the next character minus
   "0", a non-digit. "$", "x" and "X" open hexadecimal digits at \hex; anything else rejects. */
.macro one_char_prefix n, hex
  cmp $'$' - '0', %eax
  je \hex
  cmp $'X' - '0', %eax
  je \hex
  cmp $'x' - '0', %eax
  je \hex
  jmp .L\n\()_reject
.endm

.macro single_bytes n, tails=0
  placed 0
  function \n
  test %rdi, %rdi
  jz .L\n\()_reject
  cmpb $'-', (%rdi)
  je .L\n\()_minus
  movzbl (%rdi), %eax
  sub $'0', %eax
  cmp $9, %eax
  ja .L\n\()_unsigned
  decimal_digits \n, d0, rdi, 0, 0, .L\n\()_hex2, \tails
.L\n\()_minus:
  movzbl 1(%rdi), %eax
  sub $'0', %eax
  cmp $9, %eax
  ja .L\n\()_minus_prefix
  decimal_digits \n, dm1, rdi, 1, 1, .L\n\()_hex_minus3, \tails
.L\n\()_minus_prefix:
  one_char_prefix \n, .L\n\()_hex_minus2
.L\n\()_unsigned:
  cmp $'$' - '0', %eax
  je .L\n\()_hex1
  cmp $'X' - '0', %eax
  je .L\n\()_hex1
  cmp $'x' - '0', %eax
  je .L\n\()_hex1
  mov %rdi, %rdx
  cmp $' ' - '0', %eax
  je .L\n\()_blanks
  cmp $'+' - '0', %eax
  je .L\n\()_plus
  jmp .L\n\()_reject
  hex_digits \n, .L\n\()_hex1, h1, rdi, 1, 0, \tails
  hex_digits \n, .L\n\()_hex2, h2, rdi, 2, 0, \tails
  hex_digits \n, .L\n\()_hex_minus2, hm2, rdi, 2, 1, \tails
  hex_digits \n, .L\n\()_hex_minus3, hm3, rdi, 3, 1, \tails

/* Blanks, then a sign or none: the same code, addressed through rdx. */
.L\n\()_blanks:
  skip_run \n, b, .Lblanks
  movzbl (%rdx), %eax
  sub $'0', %eax
  cmp $9, %eax
  jbe .L\n\()_generic_decimal
  cmp $'-' - '0', %eax
  je .L\n\()_generic_minus
  cmp $'+' - '0', %eax
  jne .L\n\()_generic_prefix
.L\n\()_plus:
  inc %rdx
  movzbl (%rdx), %eax
  sub $'0', %eax
  cmp $9, %eax
  jbe .L\n\()_generic_decimal
.L\n\()_generic_prefix:
  one_char_prefix \n, .L\n\()_generic_hex1
.L\n\()_generic_minus:
  inc %rdx
  movzbl (%rdx), %eax
  sub $'0', %eax
  cmp $9, %eax
  jbe .L\n\()_generic_decimal_minus
  one_char_prefix \n, .L\n\()_generic_hex_minus1
.L\n\()_generic_decimal:
  decimal_digits \n, gd, rdx, 0, 0, .L\n\()_generic_hex2
.L\n\()_generic_decimal_minus:
  decimal_digits \n, gdm, rdx, 0, 1, .L\n\()_generic_hex_minus2
  hex_digits \n, .L\n\()_generic_hex1, gh1, rdx, 1, 0
  hex_digits \n, .L\n\()_generic_hex2, gh2, rdx, 2, 0
  hex_digits \n, .L\n\()_generic_hex_minus1, ghm1, rdx, 1, 1
  hex_digits \n, .L\n\()_generic_hex_minus2, ghm2, rdx, 2, 1

/* More than ten decimal digits: rax the value so far, ecx the digit at rdx, r9 the sign. A
   value above 2^32 - 1 can only grow, so it rejects before the next digit could overflow. */
.L\n\()_long_decimal:
  mov $0xFFFFFFFF, %r10d
1:
  cmp %r10, %rax
  ja .L\n\()_reject
  lea (%rax,%rax,4), %rax
  lea (%rcx,%rax,2), %rax
  inc %rdx
  movzbl (%rdx), %ecx
  sub $'0', %ecx
  cmp $9, %ecx
  jbe 1b
  cmp $-'0', %ecx
  jne .L\n\()_reject
  mov $0x7FFFFFFF, %r10d
  sub %r9, %r10
  cmp %r10, %rax
  ja .L\n\()_reject
  xor %r9d, %eax
  sub %r9d, %eax
  ret

/* More than eight hexadecimal digits: eax the value so far, ecx the digit at rdx, r8 the
   table, r9 the sign. A digit that would shift a set bit out rejects. */
.L\n\()_long_hex:
  test $0xF0000000, %eax
  jnz .L\n\()_reject
  shl $4, %eax
  or %ecx, %eax
  inc %rdx
  movzbl (%rdx), %ecx
  movzbl (%r8,%rcx), %ecx
  cmp $15, %ecx
  jbe .L\n\()_long_hex
  cmp $16, %ecx
  jne .L\n\()_reject
  xor %r9d, %eax
  sub %r9d, %eax
  ret

.L\n\()_reject:
  jmp RaiseInvalidInteger@PLT
  endfunc \n
.endm

  single_bytes StrToInt32_S32_IA32_4_a
  single_bytes StrToInt32_S32_IA32_5_a, 1
