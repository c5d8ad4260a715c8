/* The scanning routine shared by the second contributor's IA32 versions 4 and 6, included by
   both modules. Its parameters are the three places where the versions differ:
     first_sign, second_sign  the sign tested first and second (45 "-", 43 "+")
     digit                    the register of the decimal digit test: r8d (whole) or r8b (low byte)
     mask                     `after` or `before`: the success mask prepared after or before the
                              conditional negation

   int32_t ValInt32_NEB_IA32_x_y(const char* chars = rdi, int32_t* position = rsi)
   Returns the value; *position = 0 on success, else the 1-based position at which the scan
   stopped (1 for a null text).
     rdx = P, the scan pointer (rdi keeps the start)
     eax = V, the accumulator
     ecx = B: bit 31 the sign, low byte the digits-seen flag (0 or 1)
     r8d = c, the current character, then d = c - 48 (its low byte decides success)
     r9d = scratch */

/* V <- (V xor m) - m with m = B shifted right arithmetically by 31: no branch. */
.macro negate_by_sign
  mov %ecx, %r9d
  sar $31, %r9d
  xor %r9d, %eax
  sub %r9d, %eax
.endm

/* One comparison then decides success: d is 208 (the NUL) and a digit was seen (the flag turns
   1 into the mask 0, 0 into 255). */
.macro success_mask
  dec %cl
  or %cl, %r8b
.endm

.macro neb_scan_routine name, residue, first_sign, second_sign, digit, mask
  placed \residue
  function \name
  test %rdi, %rdi
  jz .L\name\()_null
  xor %eax, %eax
  xor %ecx, %ecx
  mov %rdi, %rdx
  movzbl (%rdx), %r8d
  cmp $32, %r8b
  jne .L\name\()_first
.L\name\()_blank:
  inc %rdx
  movzbl (%rdx), %r8d
  cmp $32, %r8b
  je .L\name\()_blank
.L\name\()_first:
  /* Sign, "$" and "0" are all at most "0"; bytes from 128 up are negative and fail later. */
  cmp $48, %r8b
  jg .L\name\()_xtest
  cmp $\first_sign, %r8b
  je .L\name\()_sign
  cmp $\second_sign, %r8b
  jne .L\name\()_prefix
.L\name\()_sign:
  /* 44 - c: -1 for "-" (bit 31 set), +1 for "+"; the low byte is then cleared. */
  mov $44, %ecx
  sub %r8d, %ecx
  mov $0, %cl
  inc %rdx
  movzbl (%rdx), %r8d
.L\name\()_prefix:
  cmp $36, %r8b
  je .L\name\()_hex
  cmp $48, %r8b
  jne .L\name\()_xtest
  inc %rdx
  mov $1, %cl
  movzbl (%rdx), %r8d
.L\name\()_xtest:
  /* Only the multiples of 8 below 128 pass the filter; of those, "x" and "X" open hex. */
  test $135, %r8b
  jnz .L\name\()_decimal
  mov %r8d, %r9d
  or $32, %r9b
  cmp $120, %r9b
  je .L\name\()_hex
.L\name\()_decimal:
  sub $48, %\digit
  cmp $9, %\digit
  ja .L\name\()_decimal_end
  cmp $0x0CCCCCCC, %eax
  ja .L\name\()_decimal_end
  lea (%rax,%rax,4), %eax
  lea (%r8,%rax,2), %eax
  mov $1, %cl
  inc %rdx
  movzbl (%rdx), %r8d
  jmp .L\name\()_decimal
.L\name\()_decimal_end:
  /* Ten digits can pass the signed range; only 2147483648 under "-" is let through. */
  cmp $0x80000000, %eax
  jb .L\name\()_final
  jne .L\name\()_out_of_range
  test %ecx, %ecx
  js .L\name\()_final
.L\name\()_out_of_range:
  dec %rdx
  mov $0, %cl
  jmp .L\name\()_final
.L\name\()_hex:
  mov $0, %cl
.L\name\()_hex_next:
  inc %rdx
  movzbl (%rdx), %r8d
  sub $48, %r8b
  cmp $9, %r8b
  jbe .L\name\()_hex_digit
  mov %r8d, %r9d
  sub $49, %r9b
  cmp $26, %r9b
  jae .L\name\()_hex_letter
  sub $32, %r8b
.L\name\()_hex_letter:
  /* d - 7 only classifies the letter: a character that is no digit leaves d = c - 48 folded,
     so that the NUL still reads as 208 in the success test. */
  mov %r8d, %r9d
  sub $7, %r9b
  cmp $10, %r9b
  jb .L\name\()_final
  cmp $15, %r9b
  ja .L\name\()_final
  mov %r9d, %r8d
.L\name\()_hex_digit:
  cmp $0x0FFFFFFF, %eax
  ja .L\name\()_final
  shl $4, %eax
  add %r8d, %eax
  mov $1, %cl
  jmp .L\name\()_hex_next
.L\name\()_final:
  .ifc \mask, after
  negate_by_sign
  success_mask
  .else
  success_mask
  negate_by_sign
  .endif
  cmp $208, %r8b
  jne .L\name\()_fail
  movl $0, (%rsi)
  ret
.L\name\()_fail:
  sub %rdi, %rdx
  inc %edx
  mov %edx, (%rsi)
  ret
.L\name\()_null:
  movl $1, (%rsi)
  xor %eax, %eax
  ret
  endfunc \name
.endm
