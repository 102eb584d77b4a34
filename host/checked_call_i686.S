/* int32_t pyx_call_stdcall_checked(const void* fn, const uint32_t* args, uint32_t count,
 *                                  uint32_t skew, int32_t* stackError)        -- cdecl, i686
 * Pushes the arguments right to left onto a stack whose pointer, at the call, is `skew` bytes
 * past a 16-byte boundary, calls fn, and stores in *stackError how far the stack pointer after
 * the return is from where a stdcall callee must leave it (0 when correct). */
    .text
    .globl _pyx_call_stdcall_checked
_pyx_call_stdcall_checked:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %esi
    movl 16(%ebp), %ecx
    movl 20(%ebp), %eax
    andl $-16, %esp
    subl $64, %esp
    leal (%eax,%ecx,4), %eax
    negl %eax
    andl $15, %eax
    subl %eax, %esp
    movl 12(%ebp), %edx
    testl %ecx, %ecx
    jz 2f
1:  pushl -4(%edx,%ecx,4)
    decl %ecx
    jnz 1b
2:  movl %esp, %edi
    call *8(%ebp)
    movl 16(%ebp), %ecx
    leal (%edi,%ecx,4), %ecx
    subl %esp, %ecx
    movl 24(%ebp), %edx
    movl %ecx, (%edx)
    movl %esi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
