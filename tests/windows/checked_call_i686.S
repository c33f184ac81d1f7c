/* unsigned CheckedCall(void* function, const void* const* arguments, int count, int* result)
   Calls function with the arguments pushed from the last to the first, as a caller-cleans caller
   does, and stores its result. Returns what the callee broke: bit 0 the stack pointer (a callee
   that removed its arguments), bits 1 to 4 ebx, esi, edi and ebp, which it must preserve. */
        .text
        .globl  _CheckedCall
_CheckedCall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %ebp, savedFrame
        movl    12(%ebp), %edx
        movl    16(%ebp), %ecx
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%edx,%ecx,4)
        jmp     1b
2:      movl    8(%ebp), %eax
        movl    %esp, expectedStack
        movl    $0x11111111, %ebx
        movl    $0x22222222, %esi
        movl    $0x33333333, %edi
        movl    $0x44444444, %ebp
        call    *%eax
        xorl    %ecx, %ecx
        cmpl    expectedStack, %esp
        je      3f
        orl     $1, %ecx
3:      cmpl    $0x11111111, %ebx
        je      4f
        orl     $2, %ecx
4:      cmpl    $0x22222222, %esi
        je      5f
        orl     $4, %ecx
5:      cmpl    $0x33333333, %edi
        je      6f
        orl     $8, %ecx
6:      cmpl    $0x44444444, %ebp
        je      7f
        orl     $16, %ecx
7:      movl    savedFrame, %ebp
        movl    20(%ebp), %edx
        movl    %eax, (%edx)
        movl    %ecx, %eax
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

        .bss
        .align  4
savedFrame:     .space 4
expectedStack:  .space 4
