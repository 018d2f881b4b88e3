// Streamed enveloping content: the block-wise Base64 of a source and the
// splicer that puts it in place of a marker, whatever the pieces the text
// arrives in. libcrypto's one-shot Base64 is the oracle.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "MemFile.h"
#include "xmlstreamobject.h"

namespace {

std::string content(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 11);
    return data;
}

std::string oracle(const std::string& data)
{
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct Source {
    MemFile file;
    explicit Source(const std::string& data)
    {
        if (!data.empty())
            file.write(data.size(), data.data());
        file.set_pos(0);
    }
};

}  // namespace

TEST(XmlStreamObject, Base64OfEveryLengthAroundTheBlock)
{
    const std::size_t kBlock = 48 * 1024;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), kBlock - 1, kBlock,
                             kBlock + 1, 3 * kBlock + 2, std::size_t(1000003)}) {
        const std::string data = content(size);
        Source s(data);
        std::string text;
        std::uint64_t read = 99;
        ASSERT_TRUE(xmlStreamBase64(&s.file, [&text](const char* t, std::size_t n) {
            text.append(t, n);
            return true;
        }, &read)) << size;
        EXPECT_EQ(size, read);
        EXPECT_TRUE(text == oracle(data)) << size;
    }
}

TEST(XmlStreamObject, MarkersAreReplacedWhereverThePiecesSplitThem)
{
    const std::string a = content(70000), b = content(5);
    Source sa(a), sb(b);
    std::vector<XmlStreamedObject> objects(2);
    objects[0].marker = xmlStreamMarker();
    objects[0].source = &sa.file;
    objects[0].length = a.size();
    objects[1].marker = xmlStreamMarker();
    objects[1].source = &sb.file;
    objects[1].length = b.size();
    ASSERT_NE(objects[0].marker, objects[1].marker);
    // Text around the markers that starts like one.
    const std::string input = "<a>mvxml" + objects[0].marker + "</a><b>" + objects[1].marker + objects[0].marker +
                              "</b>mvxmlstrea";
    const std::string expected =
        "<a>mvxml" + oracle(a) + "</a><b>" + oracle(b) + oracle(a) + "</b>mvxmlstrea";
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(43), std::size_t(44),
                              input.size()}) {
        std::string out;
        XmlMarkerSplicer splicer(objects, [&out](const char* t, std::size_t n) {
            out.append(t, n);
            return true;
        });
        for (std::size_t at = 0; at < input.size(); at += piece)
            ASSERT_TRUE(splicer.feed(input.data() + at, std::min(piece, input.size() - at))) << piece;
        ASSERT_TRUE(splicer.finish());
        EXPECT_TRUE(out == expected) << "pieces of " << piece;
    }
}

TEST(XmlStreamObject, ASourceThatReadsBackDifferentlyFails)
{
    const std::string data = content(1000);
    Source s(data);
    std::vector<XmlStreamedObject> objects(1);
    objects[0].marker = xmlStreamMarker();
    objects[0].source = &s.file;
    objects[0].length = data.size() + 1;  // as if the content had shrunk since
    std::string out;
    XmlMarkerSplicer splicer(objects, [&out](const char* t, std::size_t n) {
        out.append(t, n);
        return true;
    });
    const std::string input = "<a>" + objects[0].marker + "</a>";
    EXPECT_FALSE(splicer.feed(input.data(), input.size()));
    EXPECT_TRUE(splicer.sourceFailed());
    // A sink that refuses the content stops the text, not as a source failure.
    objects[0].length = data.size();
    XmlMarkerSplicer refused(objects, [](const char*, std::size_t n) { return n < 10; });
    EXPECT_FALSE(refused.feed(input.data(), input.size()));
    EXPECT_FALSE(refused.sourceFailed());
}
