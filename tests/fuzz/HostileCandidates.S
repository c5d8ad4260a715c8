/* The assembler halves of the hostile candidates: each asks HostileVerdict what to do, rejects
   through RaiseInvalidInteger with the caller's arguments, returns the value, and on the rare
   texts breaks one rule of the calling convention on its way out. */

#include "strtoint32/candidate-asm.h"

/* Opens a hostile candidate; the code after it runs on the rare texts with the value in eax and
   the stack as at entry. */
.macro hostile name
  function \name
        sub     $24, %rsp
        .cfi_adjust_cfa_offset 24
        mov     %rdi, (%rsp)
        mov     %rsi, 8(%rsp)
        lea     16(%rsp), %rdx
        call    HostileVerdict
        mov     (%rsp), %rdi
        mov     8(%rsp), %rsi
        mov     16(%rsp), %ecx
        add     $24, %rsp
        .cfi_adjust_cfa_offset -24
        test    %eax, %eax
        jz      RaiseInvalidInteger
        cmp     $2, %eax
        mov     %ecx, %eax
        je      1f
        ret
1:
.endm

        .text

        hostile Hostile_DirectionFlag
        std
        ret
        endfunc Hostile_DirectionFlag

.macro clobbering name, register
        hostile \name
        notq    \register
        ret
        endfunc \name
.endm

        clobbering Hostile_Rbx, %rbx
        clobbering Hostile_Rbp, %rbp
        clobbering Hostile_R12, %r12
        clobbering Hostile_R13, %r13
        clobbering Hostile_R14, %r14
        clobbering Hostile_R15, %r15

        /* Returns through the return address with one slot too many left on the stack. */
        hostile Hostile_StackPointer
        pop     %rcx
        sub     $8, %rsp
        jmp     *%rcx
        endfunc Hostile_StackPointer

        /* Flips the rounding-control bits. */
        hostile Hostile_Mxcsr
        stmxcsr -8(%rsp)
        xorl    $0x6000, -8(%rsp)
        ldmxcsr -8(%rsp)
        ret
        endfunc Hostile_Mxcsr

        hostile Hostile_X87ControlWord
        fnstcw  -8(%rsp)
        xorw    $0x0C00, -8(%rsp)
        fldcw   -8(%rsp)
        ret
        endfunc Hostile_X87ControlWord

        hostile Hostile_NeverReturns
2:      pause
        jmp     2b
        endfunc Hostile_NeverReturns

        hostile Hostile_NullRead
        movl    0, %eax
        ret
        endfunc Hostile_NullRead

        hostile Hostile_ReadBeforeText
        movzbl  -1(%rdi), %ecx
        ret
        endfunc Hostile_ReadBeforeText

        hostile Hostile_StackOverflow
2:      call    2b
        endfunc Hostile_StackOverflow

        .section .note.GNU-stack,"",@progbits
