/* The first contributor's compact IA32 candidates 4, 5, 40, 41, 42 and 43: one scanning loop
   per radix, general-purpose integer instructions on 32-bit values only, no stack frame.

   Registers (System V):
     rdi  chars, kept unchanged for the error exit      rsi  length, kept unchanged likewise
     rdx  P, the scan pointer, just past the last byte read
     ecx  c, the current byte widened; turned into the digit value d in place
     eax  V, the accumulator and the result
     r8b  N, the sign counter: 0 positive, 1 negative
     r9d  the current bound, in the members that hold it in a register
   Only caller-saved registers are used, so nothing is saved and rsp never moves: every failure
   is a tail jump to RaiseInvalidInteger_GAV with the caller's arguments and stack. */

#include "strtoint32/candidate-asm.h"

/* Advances P by one: `inc` (increment instruction) or `add1` (add-one). */
.macro advance form
  .ifc \form, inc
        inc     %rdx
  .else
  .ifc \form, add1
        add     $1, %rdx
  .else
  .err
  .endif
  .endif
.endm

/* Reads c: loads the byte at P into ecx, widened, and advances P. */
.macro read_c form
        movzbl  (%rdx), %ecx
        advance \form
.endm

/* Makes `bound` the current bound when the member holds it in a register (`reg`); members with
   the bounds in the comparisons (`imm`) have nothing to load. */
.macro load_bound bounds, bound
  .ifc \bounds, reg
        mov     $\bound, %r9d
  .else
  .ifnc \bounds, imm
  .err
  .endif
  .endif
.endm

/* Compares V with the current bound, from the register or as an immediate. */
.macro compare_bound bounds, bound
  .ifc \bounds, reg
        cmp     %r9d, %eax
  .else
  .ifc \bounds, imm
        cmp     $\bound, %eax
  .else
  .err
  .endif
  .endif
.endm

/* Sets ZF when c is NUL, looking at the byte just loaded (`byte`) or the widened register
   (`whole`); both see the same value. */
.macro test_end width
  .ifc \width, byte
        test    %cl, %cl
  .else
  .ifc \width, whole
        test    %ecx, %ecx
  .else
  .err
  .endif
  .endif
.endm

/* Steps N down by one (8-bit, wrapping) with `dec` or `sub`. */
.macro step_down_sign form
  .ifc \form, dec
        dec     %r8b
  .else
  .ifc \form, sub
        sub     $1, %r8b
  .else
  .err
  .endif
  .endif
.endm

/* V <- V*16 + d: a shift by 4 plus d (`shift`), or V doubled, then d plus 8 times that (`lea`).
   The bound test before it keeps V*16 within 32 bits. */
.macro times16_plus_digit form
  .ifc \form, shift
        shl     $4, %eax
        add     %ecx, %eax
  .else
  .ifc \form, lea
        add     %eax, %eax
        lea     (%rcx,%rax,8), %eax
  .else
  .err
  .endif
  .endif
.endm

/* The compact scan. Its parameters are the code shapes in which the members differ:
     bounds      reg: 0x0CCCCCCC / 0x0FFFFFFF held in r9d; imm: written into the comparisons
     scan_step   pointer step in the blank loop, the look-ahead after "0" and the decimal loop
     other_step  pointer step after the sign and in the hexadecimal scan
     dec_end     width of the end-of-text tests that lead to the decimal end
     dec_sign    how the decimal end steps N down; the hexadecimal end always uses `dec`
     times16     form of the hexadecimal V*16 + d
   The error tests jump straight to the external error routine, so every copy assembles to the
   same bytes whatever its distance from that routine. */
.macro compact_scan bounds, scan_step, other_step, dec_end, dec_sign, times16
        test    %rdi, %rdi
        jz      RaiseInvalidInteger_GAV
        mov     %rdi, %rdx
.Lblank\@:
        read_c  \scan_step
        cmp     $' ', %cl
        je      .Lblank\@
        xor     %eax, %eax
        xor     %r8d, %r8d
        load_bound \bounds, 0x0CCCCCCC

        /* One optional sign; a second one fails later as a non-digit. */
        cmp     $'-', %cl
        jne     .Lplus\@
        inc     %r8b
        read_c  \other_step
        jmp     .Lprefix\@
.Lplus\@:
        cmp     $'+', %cl
        jne     .Lprefix\@
        read_c  \other_step

.Lprefix\@:
        cmp     $'$', %cl
        je      .Lhex\@
        cmp     $'x', %cl
        je      .Lhex\@
        cmp     $'X', %cl
        je      .Lhex\@
        cmp     $'0', %cl
        je      .Lzero\@
        test    %cl, %cl
        jz      RaiseInvalidInteger_GAV

        /* d = c - 48 on the byte: every non-digit, NUL included, ends up above 9. The bound is
           tested before multiplying, so V stays within 32 bits and ends at most 2147483649. */
.Ldecimal\@:
        sub     $'0', %cl
        cmp     $9, %cl
        ja      RaiseInvalidInteger_GAV
        compare_bound \bounds, 0x0CCCCCCC
        ja      RaiseInvalidInteger_GAV
        lea     (%rax,%rax,4), %eax
        lea     (%rcx,%rax,2), %eax
        read_c  \scan_step
        test_end \dec_end
        jnz     .Ldecimal\@

        /* N - 1 is 0 for a negative number and 255 for a positive one. Negated, a valid V is 0
           or negative (2147483648 negates to itself); unnegated it must not read negative. */
.Ldecimal_end\@:
        step_down_sign \dec_sign
        jnz     .Lpositive\@
        neg     %eax
        test    %eax, %eax
        jg      RaiseInvalidInteger_GAV
        ret
.Lpositive\@:
        test    %eax, %eax
        js      RaiseInvalidInteger_GAV
        ret

        /* A leading "0" starts the prefix "0x"/"0X", is the whole number, or adds nothing. */
.Lzero\@:
        read_c  \scan_step
        cmp     $'x', %cl
        je      .Lhex\@
        cmp     $'X', %cl
        je      .Lhex\@
        test_end \dec_end
        jnz     .Ldecimal\@
        jmp     .Ldecimal_end\@

.Lhex\@:
        load_bound \bounds, 0x0FFFFFFF
        read_c  \other_step
        test    %cl, %cl
        jz      RaiseInvalidInteger_GAV
.Lhex_digit\@:
        /* Everything from "a" up is shifted down by 32: "a" to "f" become "A" to "F", the rest
           still fails below. */
        cmp     $'a', %cl
        jb      .Lclassify\@
        sub     $32, %cl
.Lclassify\@:
        sub     $'0', %cl
        cmp     $9, %cl
        jbe     .Lhex_value\@
        sub     $17, %cl
        cmp     $5, %cl
        ja      RaiseInvalidInteger_GAV
        add     $10, %cl
.Lhex_value\@:
        compare_bound \bounds, 0x0FFFFFFF
        ja      RaiseInvalidInteger_GAV
        times16_plus_digit \times16
        read_c  \other_step
        test    %cl, %cl
        jnz     .Lhex_digit\@

        /* No range test: the 32-bit pattern is the value, and a minus sign negates it. */
        dec     %r8b
        jnz     .Lhex_done\@
        neg     %eax
.Lhex_done\@:
        ret
.endm

/* One routine per member, its code shapes in the arguments of the scan. */
.macro StrToInt32_GAV_IA32_4 name
function \name
        compact_scan reg, inc, inc, byte, dec, shift
endfunc \name
.endm

.macro StrToInt32_GAV_IA32_5 name
function \name
        compact_scan reg, add1, inc, whole, sub, shift
endfunc \name
.endm

.macro StrToInt32_GAV_IA32_40 name
function \name
        compact_scan imm, add1, inc, whole, sub, shift
endfunc \name
.endm

.macro StrToInt32_GAV_IA32_41 name
function \name
        compact_scan imm, inc, inc, byte, dec, shift
endfunc \name
.endm

.macro StrToInt32_GAV_IA32_42 name
function \name
        compact_scan imm, add1, add1, byte, dec, shift
endfunc \name
.endm

.macro StrToInt32_GAV_IA32_43 name
function \name
        compact_scan imm, add1, add1, byte, dec, lea
endfunc \name
.endm

/* Four copies of a member, a to d, each entry at its own residue modulo 16. */
.macro copies stem, a, b, c, d
        placed  \a
        \stem   \stem\()_a
        placed  \b
        \stem   \stem\()_b
        placed  \c
        \stem   \stem\()_c
        placed  \d
        \stem   \stem\()_d
.endm

        .text
        copies  StrToInt32_GAV_IA32_4, 12, 0, 4, 8
        copies  StrToInt32_GAV_IA32_5, 8, 0, 12, 4
        copies  StrToInt32_GAV_IA32_40, 12, 0, 4, 8
        copies  StrToInt32_GAV_IA32_41, 12, 8, 4, 0
        copies  StrToInt32_GAV_IA32_42, 12, 4, 0, 8
        copies  StrToInt32_GAV_IA32_43, 0, 8, 4, 12

        .section .note.GNU-stack,"",@progbits
