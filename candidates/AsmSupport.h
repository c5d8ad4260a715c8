/* Shared by the assembler candidate modules (preprocessed .S files). */

/* Opens a global routine with its symbol type and CFI. */
.macro function name
  .globl \name
  .type \name, @function
\name:
  .cfi_startproc
.endm

/* Closes a routine opened by `function`, giving its symbol its size. */
.macro endfunc name
  .cfi_endproc
  .size \name, . - \name
.endm

/* Puts the next routine's entry at `residue` bytes past a 16-byte boundary: the lead-in is
   one NOP sequence that is never executed. */
.macro placed residue
  .p2align 4
  .if \residue
  .nops \residue
  .endif
.endm
