# Small functions in assembly, each showing one rule of the constant-time
# check (snippets.list says what each must give). Arguments as in the System V
# ABI: rdi, rsi, rdx, rcx.
        .text

# cmov on flags from a secret: no branch, clean.
        .globl cmovSecret
cmovSecret:
        mov     (%rdi), %rax
        xor     %ecx, %ecx
        test    %rax, %rax
        cmovz   %rsi, %rcx
        mov     %rcx, %rax
        ret

# A secret spilled to the stack and reloaded still steers the branch.
        .globl spillSecret
spillSecret:
        sub     $24, %rsp
        mov     (%rdi), %rax
        mov     %rax, 8(%rsp)
        xor     %eax, %eax
        mov     8(%rsp), %rcx
        test    %rcx, %rcx
        jz      1f
        inc     %eax
1:      add     $24, %rsp
        ret

# A public counter spilled beside a secret slot stays public.
        .globl spillCounter
spillCounter:
        sub     $24, %rsp
        mov     %rsi, 0(%rsp)
        mov     (%rdi), %rax
        mov     %rax, 8(%rsp)
1:      decq    0(%rsp)
        jnz     1b
        add     $24, %rsp
        ret

# dec leaves CF alone: after an ADCX over secrets the counter's jnz is public,
# a jc is not.
        .globl carryThenCount
carryThenCount:
        mov     %rsi, %rcx
        xor     %eax, %eax
1:      mov     (%rdi), %r8
        adcx    8(%rdi), %r8
        dec     %rcx
        jnz     1b
        ret
        .globl carryTested
carryTested:
        mov     %rsi, %rcx
        xor     %eax, %eax
1:      mov     (%rdi), %r8
        adcx    8(%rdi), %r8
        dec     %rcx
        jc      2f
        jnz     1b
2:      ret

# A pointer moved by a secret: the load through it is an index.
        .globl secretPointer
secretPointer:
        mov     (%rdi), %rax
        and     $7, %eax
        lea     (%rsi,%rax,8), %rdx
        mov     (%rdx), %rax
        ret

# A division by a secret.
        .globl secretDivisor
secretDivisor:
        mov     %rsi, %rax
        xor     %edx, %edx
        divq    (%rdi)
        ret

# A string store repeated a secret number of times.
        .globl secretRepeat
secretRepeat:
        mov     (%rsi), %rcx
        and     $15, %ecx
        xor     %eax, %eax
        rep stosq
        ret

# A call the check cannot see into.
        .globl callsOut
callsOut:
        sub     $8, %rsp
        call    somewhereElse@PLT
        add     $8, %rsp
        ret

# A tail call to a function the check cannot see into, after the frame is
# gone: the jump leaves the function (it does not fall through).
        .globl tailCallsOut
tailCallsOut:
        push    %rbx
        pop     %rbx
        jmp     somewhereElse@PLT

# A jump table indexed by the public length, as compilers emit for a switch;
# and the same table indexed by a secret.
        .globl tablePublic
tablePublic:
        cmp     $2, %esi
        ja      3f
        mov     %esi, %eax
        lea     .Ltab1(%rip), %rcx
        movslq  (%rcx,%rax,4), %rax
        add     %rcx, %rax
        jmp     *%rax
1:      mov     (%rdi), %rax
        ret
2:      mov     8(%rdi), %rax
        ret
3:      xor     %eax, %eax
        ret
        .globl tableSecret
tableSecret:
        mov     (%rdi), %rax
        and     $1, %eax
        lea     .Ltab2(%rip), %rcx
        movslq  (%rcx,%rax,4), %rax
        add     %rcx, %rax
        jmp     *%rax
4:      mov     (%rdi), %rax
        ret
5:      mov     8(%rdi), %rax
        ret

        .section .rodata
        .p2align 2
.Ltab1: .long 1b-.Ltab1
        .long 2b-.Ltab1
        .long 3b-.Ltab1
.Ltab2: .long 4b-.Ltab2
        .long 5b-.Ltab2
        .section .note.GNU-stack,"",@progbits
