/* The first contributor's unrolled IA32 candidates, versions 33 to 39, each in four placement
   copies. They scan like the compact versions, but the first nine decimal digits and the first
   seven hexadecimal digits, which cannot overflow, run as straight-line code without a bound test.

   Register use in every routine:
     rdi, rsi  the text and its length, never changed, so that every failure can jump straight to
               RaiseInvalidInteger_GAV with the caller's arguments and stack;
     rdx       the scan pointer P, just past the character last read (versions 33 and 38 hold the
               base of their fixed-offset reads in it during the unrolled decimal digits);
     ecx       the current character c, then its digit value d;
     eax       the accumulator V;
     r8b       the sign counter N, 1 after a minus sign;
     r9        the address of UpperCaseTable in versions 37 to 39. */

#include "strtoint32/candidate-asm.h"

#define BLANK 32
#define DOLLAR 36
#define PLUS 43
#define MINUS 45
#define ZERO 48
#define UPPER_X 88
#define LOWER_A 97
#define LOWER_X 120
/* The largest accumulators that can still take a digit without leaving 32 bits. */
#define DECIMAL_BOUND 0x0CCCCCCC
#define HEX_BOUND 0x0FFFFFFF

/* Reads c at P, then moves P past it. */
.macro read_advance
  movzbl (%rdx), %ecx
  add $1, %rdx
.endm

/* Moves P on, then reads the character it has just passed. */
.macro advance_read
  add $1, %rdx
  movzbl -1(%rdx), %ecx
.endm

/* Null text, blanks, sign and radix prefix. Leaves the first character of a decimal number that
   does not start with "0" in c; a leading "0" goes to the bound-tested loop with the character
   after it, or to the decimal end with V = 0 when the text ends there. */
.macro scan_to_digits endtest, hex, decimal_loop, decimal_end
  test %rdi, %rdi
  jz RaiseInvalidInteger_GAV
  mov %rdi, %rdx
1:
  read_advance
  cmp $BLANK, %cl
  je 1b
  xor %r8d, %r8d
  cmp $MINUS, %cl
  jne 2f
  add $1, %r8b
  jmp 3f
2:
  cmp $PLUS, %cl
  jne 4f
3:
  read_advance
4:
  cmp $DOLLAR, %cl
  je \hex
  cmp $LOWER_X, %cl
  je \hex
  cmp $UPPER_X, %cl
  je \hex
  cmp $ZERO, %cl
  jne 5f
  read_advance
  cmp $LOWER_X, %cl
  je \hex
  cmp $UPPER_X, %cl
  je \hex
  xor %eax, %eax
  test \endtest, \endtest
  jz \decimal_end
  jmp \decimal_loop
5:
.endm

/* d = c - 48 on the byte: everything below "0", NUL included, wraps above 9, so one unsigned
   comparison rejects every non-digit. */
.macro decimal_digit
  sub $ZERO, %cl
  cmp $9, %cl
  ja RaiseInvalidInteger_GAV
.endm

/* V = (V * 5) * 2 + d. */
.macro times10_plus_digit
  lea (%rax,%rax,4), %eax
  lea (%rcx,%rax,2), %eax
.endm

/* The first decimal digit: V = d. A NUL after blanks or sign fails here. */
.macro first_decimal_digit
  decimal_digit
  mov %ecx, %eax
.endm

/* One unrolled decimal digit taken by `read`: a NUL ends the number; no bound test, as nine
   digits stay below 2^31. */
.macro unrolled_decimal_digit read, endtest, decimal_end
  \read
  test \endtest, \endtest
  jz \decimal_end
  decimal_digit
  times10_plus_digit
.endm

/* The same, read at a fixed offset from the base in rdx. */
.macro unrolled_decimal_digit_at offset, endtest, decimal_end
  movzbl \offset(%rdx), %ecx
  test \endtest, \endtest
  jz \decimal_end
  decimal_digit
  times10_plus_digit
.endm

/* The bound-tested decimal loop, entered with c. It lets V reach 2147483649 at most, which the
   decimal end resolves. */
.macro decimal_loop endtest, loop
\loop:
  decimal_digit
  cmp $DECIMAL_BOUND, %eax
  ja RaiseInvalidInteger_GAV
  times10_plus_digit
  read_advance
  test \endtest, \endtest
  jnz \loop
.endm

/* N - 1 is 0 for a negative number, which is accepted up to a magnitude of 2147483648 (negating
   that overflows to itself, read as -2147483648); 255 for a positive one, accepted up to
   2147483647. */
.macro decimal_end label
\label:
  sub $1, %r8b
  jnz 1f
  neg %eax
  test %eax, %eax
  jg RaiseInvalidInteger_GAV
  ret
1:
  test %eax, %eax
  js RaiseInvalidInteger_GAV
  ret
.endm

/* Upper-cases every character from "a" up; those that are no letter of "a" to "f" still fail. */
.macro upper_case_by_compare
  cmp $LOWER_A, %cl
  jb 1f
  sub $32, %cl
1:
.endm

.macro upper_case_by_table
  movzbl (%r9,%rcx), %ecx
.endm

/* Classifies c after `upper_case`, leaving its digit value in ecx; anything else fails. */
.macro hex_digit upper_case
  \upper_case
  sub $ZERO, %cl
  cmp $9, %cl
  jbe 2f
  sub $17, %cl
  cmp $5, %cl
  ja RaiseInvalidInteger_GAV
  add $10, %cl
2:
.endm

/* V = V * 16 + d. */
.macro times16_by_shift
  shl $4, %eax
  add %ecx, %eax
.endm

/* V doubled, then V = d + 8 * V. */
.macro times16_by_doubling
  add %eax, %eax
  lea (%rcx,%rax,8), %eax
.endm

/* The first hexadecimal digit, already read: V = d. */
.macro first_hex_digit upper_case
  hex_digit \upper_case
  mov %ecx, %eax
.endm

/* One unrolled hexadecimal digit taken by `read`: a NUL ends the number; no bound test, as seven
   digits stay below 2^28. */
.macro unrolled_hex_digit read, endtest, upper_case, times16, hex_end
  \read
  test \endtest, \endtest
  jz \hex_end
  hex_digit \upper_case
  \times16
.endm

/* The bound-tested hexadecimal loop, entered with c; more than eight significant digits fail. */
.macro hex_loop read, endtest, upper_case, times16, loop
\loop:
  hex_digit \upper_case
  cmp $HEX_BOUND, %eax
  ja RaiseInvalidInteger_GAV
  \times16
  \read
  test \endtest, \endtest
  jnz \loop
.endm

/* A minus sign negates the 32-bit pattern; there is no range test. */
.macro hex_end label
\label:
  dec %r8b
  jnz 1f
  neg %eax
1:
  ret
.endm

/* Decimal digits two to nine at offsets 0 to 7 from the base, then the tenth character at
   offset 8; unless it is the NUL, the base moves on by 9, past it, and the tenth character goes
   on into the bound-tested loop. */
.macro decimal_digits_at_offsets endtest, decimal_end
  .irp offset, 0, 1, 2, 3, 4, 5, 6, 7
  unrolled_decimal_digit_at \offset, \endtest, \decimal_end
  .endr
  movzbl 8(%rdx), %ecx
  test \endtest, \endtest
  jz \decimal_end
  add $9, %rdx
.endm

/* Decimal digits two to nine taken by `read`, then the tenth character, which goes on into the
   bound-tested loop unless it is the NUL. */
.macro decimal_digits read, endtest, decimal_end
  .rept 8
  unrolled_decimal_digit \read, \endtest, \decimal_end
  .endr
  \read
  test \endtest, \endtest
  jz \decimal_end
.endm

/* Hexadecimal digits two to seven taken by `read`, then the eighth character, which goes on
   into the bound-tested loop unless it is the NUL. */
.macro hex_digits read, endtest, upper_case, times16, hex_end
  .rept 6
  unrolled_hex_digit \read, \endtest, \upper_case, \times16, \hex_end
  .endr
  \read
  test \endtest, \endtest
  jz \hex_end
.endm

/* Fixed-offset decimal digits; whole-register end test; x16 by shift; compare upper-casing; a NUL
   as first hexadecimal digit left to the classification. */
.macro unrolled_33 name
function \name
  scan_to_digits %ecx, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits_at_offsets %ecx, .Ldecimal_end\@
  decimal_loop %ecx, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  read_advance
  first_hex_digit upper_case_by_compare
  hex_digits read_advance, %ecx, upper_case_by_compare, times16_by_shift, .Lhex_end\@
  hex_loop read_advance, %ecx, upper_case_by_compare, times16_by_shift, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* Every unrolled digit advances, then reads; whole-register end test; x16 by shift; compare
   upper-casing. */
.macro unrolled_34 name
function \name
  scan_to_digits %ecx, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits advance_read, %ecx, .Ldecimal_end\@
  decimal_loop %ecx, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  advance_read
  test %ecx, %ecx
  jz RaiseInvalidInteger_GAV
  first_hex_digit upper_case_by_compare
  hex_digits advance_read, %ecx, upper_case_by_compare, times16_by_shift, .Lhex_end\@
  hex_loop read_advance, %ecx, upper_case_by_compare, times16_by_shift, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* Every digit reads, then advances; whole-register end test; x16 by doubling; compare
   upper-casing. */
.macro unrolled_35 name
function \name
  scan_to_digits %ecx, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits read_advance, %ecx, .Ldecimal_end\@
  decimal_loop %ecx, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  read_advance
  test %ecx, %ecx
  jz RaiseInvalidInteger_GAV
  first_hex_digit upper_case_by_compare
  hex_digits read_advance, %ecx, upper_case_by_compare, times16_by_doubling, .Lhex_end\@
  hex_loop read_advance, %ecx, upper_case_by_compare, times16_by_doubling, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* As 35 with the low-byte end test. */
.macro unrolled_36 name
function \name
  scan_to_digits %cl, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits read_advance, %cl, .Ldecimal_end\@
  decimal_loop %cl, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  read_advance
  test %cl, %cl
  jz RaiseInvalidInteger_GAV
  first_hex_digit upper_case_by_compare
  hex_digits read_advance, %cl, upper_case_by_compare, times16_by_doubling, .Lhex_end\@
  hex_loop read_advance, %cl, upper_case_by_compare, times16_by_doubling, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* As 36 with table upper-casing. */
.macro unrolled_37 name
function \name
  scan_to_digits %cl, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits read_advance, %cl, .Ldecimal_end\@
  decimal_loop %cl, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  lea UpperCaseTable(%rip), %r9
  read_advance
  test %cl, %cl
  jz RaiseInvalidInteger_GAV
  first_hex_digit upper_case_by_table
  hex_digits read_advance, %cl, upper_case_by_table, times16_by_doubling, .Lhex_end\@
  hex_loop read_advance, %cl, upper_case_by_table, times16_by_doubling, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* As 33 with table upper-casing and hexadecimal digits read, then advanced past. */
.macro unrolled_38 name
function \name
  scan_to_digits %ecx, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits_at_offsets %ecx, .Ldecimal_end\@
  decimal_loop %ecx, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  lea UpperCaseTable(%rip), %r9
  read_advance
  first_hex_digit upper_case_by_table
  hex_digits read_advance, %ecx, upper_case_by_table, times16_by_shift, .Lhex_end\@
  hex_loop read_advance, %ecx, upper_case_by_table, times16_by_shift, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* Decimal digits read, then advance; hexadecimal digits advance, then read; low-byte end test;
   x16 by doubling; table upper-casing. */
.macro unrolled_39 name
function \name
  scan_to_digits %cl, .Lhex\@, .Ldecimal_loop\@, .Ldecimal_end\@
  first_decimal_digit
  decimal_digits read_advance, %cl, .Ldecimal_end\@
  decimal_loop %cl, .Ldecimal_loop\@
  decimal_end .Ldecimal_end\@
.Lhex\@:
  lea UpperCaseTable(%rip), %r9
  advance_read
  test %cl, %cl
  jz RaiseInvalidInteger_GAV
  first_hex_digit upper_case_by_table
  hex_digits advance_read, %cl, upper_case_by_table, times16_by_doubling, .Lhex_end\@
  hex_loop advance_read, %cl, upper_case_by_table, times16_by_doubling, .Lhex_loop\@
  hex_end .Lhex_end\@
endfunc \name
.endm

/* The copies _a to _d of one routine, each entry at its residue modulo 16. */
.macro placement_copies routine, stem, residue_a, residue_b, residue_c, residue_d
  placed \residue_a
  \routine \stem\()_a
  placed \residue_b
  \routine \stem\()_b
  placed \residue_c
  \routine \stem\()_c
  placed \residue_d
  \routine \stem\()_d
.endm

  .text
  placement_copies unrolled_33, StrToInt32_GAV_IA32_33, 12, 0, 4, 8
  placement_copies unrolled_34, StrToInt32_GAV_IA32_34, 12, 8, 4, 0
  placement_copies unrolled_35, StrToInt32_GAV_IA32_35, 12, 8, 4, 0
  placement_copies unrolled_36, StrToInt32_GAV_IA32_36, 12, 8, 4, 0
  placement_copies unrolled_37, StrToInt32_GAV_IA32_37, 12, 0, 4, 8
  placement_copies unrolled_38, StrToInt32_GAV_IA32_38, 12, 8, 4, 0
  placement_copies unrolled_39, StrToInt32_GAV_IA32_39, 12, 0, 4, 8

  .section .note.GNU-stack,"",@progbits
