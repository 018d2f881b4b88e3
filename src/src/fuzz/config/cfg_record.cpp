// Reads arbitrary octets as the user's configuration record and asks every
// getter, and every option identifier in and around the option table. Only the
// record's assertion may leave getIntOpt and getProtMsgFmt. A record that read
// is written, read again and written again: both encodings and all answers
// must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "src/src/config/pcfgfile.h"

namespace {

std::string answers(const MRVCfgFile& r)
{
    std::string s;
    for (int id = -2; id <= 60; ++id) {
        const bool known = r.isSuchIntOpt(id);
        try {
            s += std::to_string(r.getIntOpt(id)) + ",";
            if (!known)
                std::abort();  // an unknown id must be refused
        } catch (const ZirizException&) {
            s += "!,";
        }
    }
    try {
        s += std::to_string(r.getProtMsgFmt());
    } catch (const ZirizException&) {
        s += "!";
    }
    std::string text;
    r.getSymAlgo(false).convToString(text);
    s += " " + text;
    r.getSymAlgo(true).convToString(text);
    s += " " + text;
    for (bool seal : {false, true})
        s += " " + std::to_string(r.getHashAlgo(true, seal)) + "/" + std::to_string(r.getHashAlgo(false, seal));
    AlgorithmIdentifier sig;
    s += r.getSignatureAlgorithmIdentifier(sig) ? " sig" : " -";
    ASNsequenceList<PolicyIdAndNote> pol, eku;
    ASNsequenceList<SignedCertificate> ca, qca;
    s += " " + std::to_string(r.getPolicies(pol)) + "/" + std::to_string(pol.GetCount());
    s += " " + std::to_string(r.getAcceptedKeyUsage(eku)) + "/" + std::to_string(eku.GetCount());
    s += " " + std::to_string(r.getTrustedCAs(ca)) + "/" + std::to_string(ca.GetCount());
    s += " " + std::to_string(r.getQualifiedTrustedCAs(qca)) + "/" + std::to_string(qca.GetCount());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<char> in(data, data + size);
    MRVCfgFile r;
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    const long got = r.read(&m, static_cast<long>(in.size()), 0);
    const std::string first = answers(r);
    if (got <= 0)
        return 0;

    std::vector<char> out;
    if (r.writeToVector(out) <= 0)
        std::abort();  // what was read must be writable
    MRVCfgFile again;
    if (again.readFromVector(out, 0) != static_cast<long>(out.size()))
        std::abort();
    std::vector<char> out2;
    if (again.writeToVector(out2) <= 0 || out2 != out)
        std::abort();
    if (answers(again) != first)
        std::abort();

    // Writing an option after a hostile read keeps the record writable.
    if (r.setIntOpt(17, 1) != 1 || r.getIntOpt(17) != 1 || r.writeToVector(out) <= 0)
        std::abort();
    return 0;
}
