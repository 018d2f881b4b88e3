# Generator of an inline-asm body in durezudedo/lvalgebra/lvnumbers/mont_x86adx.cpp:
# run with python3, paste its output in place of the body it names.
# Emits the register-window Montgomery reduction of 32-word moduli.
R = ["%%rax", "%%rbx", "%%rcx", "%%rsi", "%%rdi", "%%r8", "%%r9", "%%r10", "%%r11"]
out = []
def L(s): out.append('        "' + s + '\\n\\t"')
def row(J, w):
    # window w[0..8]; w[8] becomes the new top word
    L("xor %s, %s" % (w[8], w[8]))
    for l in range(8):
        out.append('        "mulx %d(%%[m]), %%%%r12, %%%%r13\\n\\t" "adcx %%%%r12, %s\\n\\t" "adox %%%%r13, %s\\n\\t"' % (J + 8 * l, w[l], w[l + 1]))
    L("adc $0, %s" % w[8])
w = R[:]
def rot():
    global w
    w = w[1:] + w[:1]
out.append("        // Rows 0..7 of the block on m[0..8): u_k from the window's low word,")
out.append("        // kept in t[k] (the low half is scratch).")
L("1:")
for l in range(8): L("mov %d(%%[t]), %s" % (8 * l, w[l]))
for k in range(8):
    L("mov %s, %%%%rdx" % w[0]); L("imul %[mp], %%rdx"); L("mov %%%%rdx, %d(%%[t])" % (8 * k))
    row(0, w); rot()
for j in (8, 16, 24):
    out.append("        // The words t[%d..%d) of the block and the rows on m[%d..%d)." % (j, j + 8, j, j + 8))
    if j == 8:
        L("add %d(%%[t]), %s" % (8 * j, w[0]))
    else:
        L("mov %[cy], %%r12"); L("neg %%r12"); L("adc %d(%%[t]), %s" % (8 * j, w[0]))
    for l in range(1, 8): L("adc %d(%%[t]), %s" % (8 * (j + l), w[l]))
    L("sbb %%r12, %%r12"); L("mov %%r12, %[cy]")
    for k in range(8):
        L("mov %d(%%[t]), %%%%rdx" % (8 * k))
        row(8 * j, w)
        L("mov %s, %d(%%[t])" % (w[0], 8 * (j + k)))
        rot()
out.append("        // The top words t[32..40) of the block with both carries into them.")
L("mov %[cy], %%r12"); L("neg %%r12"); L("adc 256(%%[t]), %s" % w[0])
for l in range(1, 8): L("adc %d(%%[t]), %s" % (256 + 8 * l, w[l]))
L("mov $0, %%r13d"); L("adc $0, %%r13")
L("add %%[top], %s" % w[0])
for l in range(1, 8): L("adc $0, %s" % w[l])
L("adc $0, %%r13"); L("mov %%r13, %[top]")
for l in range(8): L("mov %s, %d(%%[t])" % (w[l], 256 + 8 * l))
L("lea 64(%[t]), %[t]")
L("decq %[blocks]")
L("jnz 1b")
print("\n".join(out))
