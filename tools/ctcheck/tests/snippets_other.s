# The second object of the constant-time check's own cases: a function that
# a snippet of snippets.s calls across objects.
        .text
        .globl snippetOtherBranches
snippetOtherBranches:
        mov     (%rdi), %rax
        test    %rax, %rax
        jz      1f
        xor     %eax, %eax
1:      ret
