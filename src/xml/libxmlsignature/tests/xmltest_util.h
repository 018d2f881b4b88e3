// Shared helpers of the XML engine's tests: loading text into a reader,
// reading the operation report, and the command-line oracles.
#ifndef XMLSIGNATURE_TESTS_XMLTEST_UTIL_H
#define XMLSIGNATURE_TESTS_XMLTEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "xmlsignature.h"

namespace xmltest {

// A growable memory stream holding `text`, positioned at 0.
inline std::unique_ptr<MemFile> memFile(const std::string& text)
{
    auto f = std::make_unique<MemFile>();
    if (!text.empty())
        f->write(text.size(), text.data());
    f->set_pos(0);
    return f;
}

// A reader holding the parsed text; fails the test when it does not load.
struct LoadedDoc {
    XmlReader reader;
    explicit LoadedDoc(const std::string& text)
    {
        auto f = memFile(text);
        int rc = reader.loadXml(f.get(), nullptr);
        EXPECT_EQ(rc, 0) << text.substr(0, 200);
    }
    ~LoadedDoc() { reader.freeDoc(); }
    xmlDoc* doc() const { return reader.getDoc(); }
    xmlNode* root() const { return reader.getRoot(); }
};

// Peak resident set in KiB (VmHWM), after the peak is reset to the current
// size through clear_refs; -1 when /proc does not give it.
inline long peakRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Writing 5 to clear_refs resets the peak (a kernel feature since 4.0).
inline bool resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The longest text of one node lowered for a test, and put back after it.
struct TextNodeLimit {
    std::size_t previous;
    explicit TextNodeLimit(std::size_t limit) : previous(xmlSetTextNodeLimit(limit)) {}
    ~TextNodeLimit() { xmlSetTextNodeLimit(previous); }
};

inline std::string reportOf(const MRVctx& ctx)
{
    if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

inline std::string octets(const unsigned char* data, unsigned long length)
{
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
}

// The first element with this local name, anywhere below (and including) node.
inline xmlNode* findElement(xmlNode* node, const char* name)
{
    for (xmlNode* cur = node; cur != nullptr; cur = cur->next) {
        if (cur->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(cur->name), name) == 0)
            return cur;
        if (xmlNode* found = findElement(cur->children, name))
            return found;
    }
    return nullptr;
}

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// `openssl dgst -<name> -r` of a file: the hex digest.
inline std::string opensslDigest(const suitetest::ScratchDir& dir, const std::string& file, const std::string& name)
{
    std::string out;
    if (!suitetest::run(dir, "openssl dgst -" + name + " -r '" + file + "'", out))
        return std::string();
    return out.substr(0, out.find(' '));
}

}  // namespace xmltest

#endif
