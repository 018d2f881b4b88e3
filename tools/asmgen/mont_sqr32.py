# Generator of an inline-asm body in durezudedo/lvalgebra/lvnumbers/mont_x86adx.cpp:
# run with python3, paste its output in place of the body it names.
# Emits the rectangular parts of the 32-word square with the running words in registers.
R = ["%%rax", "%%rbx", "%%rcx", "%%rsi", "%%rdi", "%%r8", "%%r9", "%%r10", "%%r11"]
out = []
def L(s): out.append('        "' + s + '\\n\\t"')
def row(voff, w):
    L("xor %s, %s" % (w[8], w[8]))
    for l in range(8):
        out.append('        "mulx %d(%%[a]), %%%%r12, %%%%r13\\n\\t" "adcx %%%%r12, %s\\n\\t" "adox %%%%r13, %s\\n\\t"' % (voff + 8 * l, w[l], w[l + 1]))
    L("adc $0, %s" % w[8])
for p in range(3):
    w = R[:]
    def rot():
        global w
        w = w[1:] + w[:1]
    tp = 16 * p + 8      # word offset of the block's window in r
    C = 3 - p
    out.append("        // a[%d..%d) times a[%d..32), added at r[%d..)." % (8 * p, 8 * p + 8, 8 * p + 8, tp))
    for c in range(C):
        base = 8 * (tp + 8 * c)
        if c == 0:
            for l in range(8): L("mov %d(%%[r]), %s" % (base + 8 * l, w[l]))
        else:
            if c == 1:
                L("add %d(%%[r]), %s" % (base, w[0]))
            else:
                L("mov %[cy], %%r12"); L("neg %%r12"); L("adc %d(%%[r]), %s" % (base, w[0]))
            for l in range(1, 8): L("adc %d(%%[r]), %s" % (base + 8 * l, w[l]))
            L("sbb %%r12, %%r12"); L("mov %%r12, %[cy]")
        for k in range(8):
            L("mov %d(%%[a]), %%%%rdx" % (8 * (8 * p + k)))
            row(8 * (8 * p + 8 + 8 * c), w)
            L("mov %s, %d(%%[r])" % (w[0], base + 8 * k))
            rot()
    base = 8 * (tp + 8 * C)
    if C == 1:
        L("add %d(%%[r]), %s" % (base, w[0]))
    else:
        L("mov %[cy], %%r12"); L("neg %%r12"); L("adc %d(%%[r]), %s" % (base, w[0]))
    for l in range(1, 8): L("adc %d(%%[r]), %s" % (base + 8 * l, w[l]))
    for l in range(8): L("mov %s, %d(%%[r])" % (w[l], base + 8 * l))
    for q in range(tp + 8 * C + 8, 64): L("adcq $0, %d(%%[r])" % (8 * q))
print("\n".join(out))
