/* Macros for StrToInt32 candidates in GNU as (preprocessed .S files) on x86-64. A candidate is
   called as int32_t f(const char* chars = rdi, size_t length = rsi), returns in eax, and rejects
   a text by jumping to (or calling) RaiseInvalidInteger@PLT with rdi and rsi as at its entry. */

/* Opens a routine with its symbol type and CFI; the symbol stays inside its library or program. */
.macro function name
  .globl \name
  .hidden \name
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

/* One routine `name` at `residue`, its instructions those of the macro `body` (no arguments). */
.macro placed_routine name, body, residue
  placed \residue
  function \name
  \body
  endfunc \name
.endm

/* The four placement copies stem_a to stem_d of the macro `body`, at the residues given. Labels
   inside the body must be numeric local labels (1:, jmp 1f) or use \@, since it appears four
   times. */
.macro placed_copies stem, body, ra=0, rb=4, rc=8, rd=12
  placed_routine \stem\()_a, \body, \ra
  placed_routine \stem\()_b, \body, \rb
  placed_routine \stem\()_c, \body, \rc
  placed_routine \stem\()_d, \body, \rd
.endm
