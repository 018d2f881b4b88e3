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

# sbb of a register from itself after a compare of the public length: a mask
# of the carry alone, public though the register held a secret before; and
# the same after a compare of a secret word.
        .globl sbbMaskPublic
sbbMaskPublic:
        mov     (%rdi), %rdx
        cmp     $5, %esi
        sbb     %rdx, %rdx
        test    %rdx, %rdx
        je      10f
        mov     $1, %eax
10:     ret
        .globl sbbMaskSecret
sbbMaskSecret:
        mov     (%rdi), %rdx
        cmp     $5, %rdx
        sbb     %rdx, %rdx
        test    %rdx, %rdx
        je      11f
        mov     $1, %eax
11:     ret

# A jump table whose base is loaded well before the jump, with the switch's
# arguments set up in between (as gcc emits a switch of tail calls); one
# target branches on the secret, so that the targets must be followed.
        .globl tableFarPublic
tableFarPublic:
        cmp     $1, %esi
        ja      7f
        lea     .Ltab3(%rip), %rdx
        mov     %esi, %eax
        mov     (%rdi), %r8
        mov     8(%rdi), %r9
        mov     %r8, %r10
        mov     %r9, %r11
        xor     %r10, %r11
        mov     %r11, %rcx
        add     %r8, %rcx
        mov     %rcx, %r10
        movslq  (%rdx,%rax,4), %rax
        add     %rdx, %rax
        jmp     *%rax
6:      mov     %r10, %rax
        ret
7:      xor     %eax, %eax
        ret
        .globl tableFarLeak
tableFarLeak:
        cmp     $1, %esi
        ja      9f
        lea     .Ltab4(%rip), %rdx
        mov     %esi, %eax
        mov     (%rdi), %r8
        mov     8(%rdi), %r9
        mov     %r8, %r10
        mov     %r9, %r11
        xor     %r10, %r11
        mov     %r11, %rcx
        add     %r8, %rcx
        mov     %rcx, %r10
        movslq  (%rdx,%rax,4), %rax
        add     %rdx, %rax
        jmp     *%rax
8:      test    %r10, %r10
        je      9f
        mov     $1, %eax
        ret
9:      xor     %eax, %eax
        ret

# Two switches of one function whose tables lie side by side: the first
# table's targets end where the second table begins. Read on into the
# second table, the first switch's entries would be taken relative to the
# wrong base: 8 octets before the second switch's target, where a branch
# on r8 sits that no path reaches (r8 holds the secret word up to the
# second switch, and a public number after it).
        .globl tablesAdjacent
tablesAdjacent:
        mov     (%rdi), %r8
        and     $1, %esi
        lea     .Ltab5(%rip), %rdx
        movslq  (%rdx,%rsi,4), %rax
        add     %rdx, %rax
        jmp     *%rax
12:     mov     %esi, %r8d
        lea     .Ltab6(%rip), %rdx
        movslq  (%rdx,%rsi,4), %rax
        add     %rdx, %rax
        jmp     *%rax
        test    %r8, %r8
        jne     14f
        nop
        nop
        nop
13:     test    %r8, %r8
        je      14f
        mov     $1, %eax
14:     ret

# A sign-extending move of the public length over a register that held a
# secret word: the register is public after it (as a jump table's entry
# loaded into a register the switch's arguments used before).
        .globl movsOverSecret
movsOverSecret:
        mov     (%rdi), %rdx
        movslq  %esi, %rdx
        test    %rdx, %rdx
        je      15f
        mov     $1, %eax
15:     ret

        .section .rodata
        .p2align 2
.Ltab3: .long 6b-.Ltab3
        .long 7b-.Ltab3
.Ltab4: .long 8b-.Ltab4
        .long 9b-.Ltab4
.Ltab1: .long 1b-.Ltab1
        .long 2b-.Ltab1
        .long 3b-.Ltab1
.Ltab2: .long 4b-.Ltab2
        .long 5b-.Ltab2
.Ltab5: .long 12b-.Ltab5
        .long 12b-.Ltab5
.Ltab6: .long 13b-.Ltab6
        .long 13b-.Ltab6
        .section .note.GNU-stack,"",@progbits

        .text
# A flag the caller passes as a known public number (the list gives it as 1):
# only the path it selects is followed, so the leak on the other path is not
# reported; given as 0, the leaky path is the one taken.
        .globl flagSkipsLeak
flagSkipsLeak:
        xor     %eax, %eax
        test    %sil, %sil
        jnz     1f
        cmpq    $0, (%rdi)
        jz      1f
        inc     %eax
1:      ret
        .globl flagTakesLeak
flagTakesLeak:
        xor     %eax, %eax
        test    %sil, %sil
        jnz     1f
        cmpq    $0, (%rdi)
        jz      1f
        inc     %eax
1:      ret

# A reference to a struct in the caller's frame: the callee's branch on a word
# of it is public where the frame holds only public words, secret where the
# caller put a secret there.
        .globl refPublic
refPublic:
        sub     $24, %rsp
        mov     (%rdi), %rax
        mov     %rax, 8(%rsp)
        lea     8(%rsp), %rdi
        call    refCallee
        add     $24, %rsp
        ret
        .globl refSecret
refSecret:
        sub     $24, %rsp
        mov     (%rdi), %rax
        mov     %rax, 8(%rsp)
        lea     8(%rsp), %rdi
        call    refCallee2
        add     $24, %rsp
        ret
refCallee:
        xor     %eax, %eax
        cmpq    $0, (%rdi)
        jz      1f
        inc     %eax
1:      ret
refCallee2:
        xor     %eax, %eax
        cmpq    $0, (%rdi)
        jz      1f
        inc     %eax
1:      ret

# A callee that fills a struct of the caller's frame from a secret: the word
# the caller reads back afterwards is secret.
        .globl calleeFillsSecret
calleeFillsSecret:
        sub     $24, %rsp
        movq    $0, 8(%rsp)
        mov     %rdi, %rsi
        lea     8(%rsp), %rdi
        call    fillCallee
        xor     %eax, %eax
        cmpq    $0, 8(%rsp)
        jz      1f
        inc     %eax
1:      add     $24, %rsp
        ret
fillCallee:
        mov     (%rsi), %rax
        mov     %rax, (%rdi)
        ret

# memcpy keeps the taint of its source: public words copied into the frame
# stay public, secret ones stay secret.
        .globl copyPublic
copyPublic:
        sub     $72, %rsp
        mov     %rdi, %rsi
        lea     8(%rsp), %rdi
        mov     $32, %edx
        call    memcpy@PLT
        xor     %eax, %eax
        cmpq    $0, 16(%rsp)
        jz      1f
        inc     %eax
1:      add     $72, %rsp
        ret
        .globl copySecret
copySecret:
        sub     $72, %rsp
        mov     %rdi, %rsi
        lea     8(%rsp), %rdi
        mov     $32, %edx
        call    memcpy@PLT
        xor     %eax, %eax
        cmpq    $0, 16(%rsp)
        jz      1f
        inc     %eax
1:      add     $72, %rsp
        ret

# A block of operator new behind the guard of a function-local static: the
# runtime calls are public, and the block holds what is stored there.
        .globl newBlockPublic
newBlockPublic:
        push    %rbx
        mov     %rdi, %rbx
        lea     guardWord(%rip), %rdi
        call    __cxa_guard_acquire@PLT
        mov     $64, %edi
        call    _Znwm@PLT
        mov     (%rbx), %rcx
        mov     %rcx, 8(%rax)
        xor     %edx, %edx
        cmpq    $0, 8(%rax)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        pop     %rbx
        ret
        .globl newBlockSecret
newBlockSecret:
        push    %rbx
        mov     %rdi, %rbx
        mov     $64, %edi
        call    _Znwm@PLT
        mov     (%rbx), %rcx
        mov     %rcx, 8(%rax)
        xor     %edx, %edx
        cmpq    $0, 8(%rax)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        pop     %rbx
        ret

# A function declared public by contract (the list's public line): its result
# is public to its caller, whose branch on it is clean; the same code not
# declared leaves the result secret.
        .globl usesDeclared
usesDeclared:
        call    anyWordSet
        test    %eax, %eax
        jz      1f
        xor     %eax, %eax
1:      ret
        .globl usesUndeclared
usesUndeclared:
        call    anyWordSet2
        test    %eax, %eax
        jz      1f
        xor     %eax, %eax
1:      ret
anyWordSet:
        mov     (%rdi), %rax
        or      8(%rdi), %rax
        setnz   %al
        movzbl  %al, %eax
        ret
anyWordSet2:
        mov     (%rdi), %rax
        or      8(%rdi), %rax
        setnz   %al
        movzbl  %al, %eax
        ret

# A pointer the check has lost track of (read from memory): the words behind
# it are public in a function given only public values, secret otherwise.
        .globl lostPointerPublic
lostPointerPublic:
        mov     (%rdi), %rax
        xor     %edx, %edx
        cmpq    $0, (%rax)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        ret
        .globl lostPointerSecret
lostPointerSecret:
        mov     (%rdi), %rax
        xor     %edx, %edx
        cmpq    $0, (%rax)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        ret

# A register the callee writes before it reads holds none of the caller's
# values: a secret left in rcx does not reach the callee's loop counter; a
# callee that reads rcx first gets the secret.
        .globl junkNotPassed
junkNotPassed:
        mov     (%rdi), %rcx
        call    countsFour
        ret
        .globl junkPassed
junkPassed:
        mov     (%rdi), %rcx
        call    countsRcx
        ret
countsFour:
        mov     $4, %ecx
1:      dec     %rcx
        jnz     1b
        ret
countsRcx:
1:      dec     %rcx
        jnz     1b
        ret

# A setcc writes the low octet alone: tested after it, that octet steers a
# public branch though the register's upper bits hold a secret; a secret
# octet still steers a secret one.
        .globl lowOctetPublic
lowOctetPublic:
        mov     (%rdi), %rdx
        cmp     $9, %rsi
        setb    %dl
        cmp     $1, %dl
        jne     1f
        nop
1:      ret
        .globl lowOctetSecret
lowOctetSecret:
        mov     $0, %edx
        mov     (%rdi), %dl
        cmp     $1, %dl
        jne     1f
        nop
1:      ret

# PCLMULQDQ and PINSRQ with an immediate read their destination: a public
# source does not make a secret destination public.
        .globl clmulKeepsSecret
clmulKeepsSecret:
        movdqu  (%rdi), %xmm0
        movq    %rsi, %xmm1
        pclmulqdq $0x02, %xmm1, %xmm0
        ptest   %xmm0, %xmm0
        jz      1f
        nop
1:      ret
        .globl pinsrKeepsSecret
pinsrKeepsSecret:
        movdqu  (%rdi), %xmm0
        pinsrq  $1, %rsi, %xmm0
        ptest   %xmm0, %xmm0
        jz      1f
        nop
1:      ret

# AES rounds leave the flags alone: a compare of public numbers before them
# still steers a public branch.
        .globl aesKeepsFlags
aesKeepsFlags:
        movdqu  (%rdi), %xmm0
        cmp     $2, %rsi
        aesenc  %xmm0, %xmm0
        je      1f
        nop
1:      ret

# A secret stored at an unknown offset into the locals does not reach the
# stack arguments above the return address (the count in the 7th argument
# stays public); a secret count passed there is reported.
        .globl localsKeepStackArgs
localsKeepStackArgs:
        sub     $72, %rsp
        mov     (%rdi), %rax
        and     $3, %rsi
        mov     %rax, (%rsp,%rsi,8)
        mov     80(%rsp), %rcx
1:      dec     %rcx
        jnz     1b
        add     $72, %rsp
        ret

# The stack arguments reach a callee, through a call and through a tail
# jump: a public count stays public there, a secret one is reported.
        .globl stackArgCall
stackArgCall:
        sub     $24, %rsp
        mov     16+24(%rsp), %rax
        mov     %rax, (%rsp)
        call    countsStackArg
        add     $24, %rsp
        ret
        .globl stackArgTail
stackArgTail:
        jmp     countsStackArgToo
countsStackArg:
        mov     8(%rsp), %rcx
1:      dec     %rcx
        jnz     1b
        ret
        .globl stackArgTailPublic
stackArgTailPublic:
        jmp     countsStackArgThree
countsStackArgThree:
        mov     8(%rsp), %rcx
1:      dec     %rcx
        jnz     1b
        ret
countsStackArgToo:
        mov     8(%rsp), %rcx
1:      dec     %rcx
        jnz     1b
        ret

# A processor flag read through the global offset table steers a public
# dispatch; the same global indexed by a secret is a leak.
        .globl globalFlagPublic
globalFlagPublic:
        movq    flagWord@GOTPCREL(%rip), %rax
        cmpb    $0, (%rax)
        jne     1f
        mov     (%rdi), %rax
        ret
1:      mov     8(%rdi), %rax
        ret
        .globl globalFlagSecretIndex
globalFlagSecretIndex:
        movq    flagWord@GOTPCREL(%rip), %rax
        mov     (%rdi), %rcx
        and     $7, %ecx
        movzbl  (%rax,%rcx,1), %eax
        ret

# A flag byte loaded into the low octet of a register that held a secret,
# copied whole and tested by its low octet: a public branch.
        .globl flagByteMoved
flagByteMoved:
        mov     (%rdi), %r10
        movq    flagWord@GOTPCREL(%rip), %rax
        mov     (%rax), %r10b
        mov     %r10d, %eax
        test    %al, %al
        jne     1f
        xor     %eax, %eax
1:      ret

# One callee given a modulus whose top word alone is public (Stop) by one
# kernel and a public one (P) by another, under the same name: its words are
# as secret as the more secret of the two, so its branch on the top word is
# public. Given a wholly secret modulus, the same branch is reported.
        .globl topWordStop
topWordStop:
        call    topWordCallee
        ret
        .globl topWordPublic
topWordPublic:
        call    topWordCallee
        ret
        .globl topWordSecret
topWordSecret:
        call    topWordCallee2
        ret
topWordCallee:
        lea     -1(%rsi), %eax
        xor     %edx, %edx
        cmpq    $0, (%rdi,%rax,8)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        ret
topWordCallee2:
        lea     -1(%rsi), %eax
        xor     %edx, %edx
        cmpq    $0, (%rdi,%rax,8)
        jz      1f
        inc     %edx
1:      mov     %edx, %eax
        ret

# A call to a function of another object of the check is followed: given a
# secret it branches on, the caller is reported; a call to a name no object
# defines stays outside.
        .globl callsOtherObject
callsOtherObject:
        jmp     snippetOtherBranches@PLT

        .bss
guardWord:
        .zero   8
        .data
        .globl flagWord
flagWord:
        .byte   1
        .zero   7

# Functions of different sections share offsets (the compiler's cold clones
# start .text.unlikely): a direct call within a section, which the assembler
# resolves without a relocation, reaches the function of its own section, and
# a jump into another section's code is followed through its relocation. Both
# targets branch on the secret.
        .section .text.snipA,"ax",@progbits
snipLeakAtZero:
        mov     (%rdi), %rax
        test    %rax, %rax
        jne     1f
1:      ret
        .globl callsLeakAtZero
callsLeakAtZero:
        call    snipLeakAtZero
        ret
        .globl jumpsToColdPart
jumpsToColdPart:
        jmp     snipColdLeak
        .section .text.snipB,"ax",@progbits
        .globl snipCleanAtZero
snipCleanAtZero:
        xor     %eax, %eax
        ret
snipColdLeak:
        mov     (%rdi), %rax
        test    %rax, %rax
        jne     1f
1:      ret
