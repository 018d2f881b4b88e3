// InfoFile: the XML operation report. Text goes to the output stream in
// statement-sized pieces: the appends of one chain collect their pieces in the
// report's pending list, and the temporary writers of the chain pass them to
// the stream when they are destroyed at the end of the statement. Levels write
// their element straight to the stream around many statements.
//
// Everything a text-only caller needs (construction, the text, character,
// number, tag and level appends, the flush) is inline here, so that libraries
// linking below the validation code can write reports; the certificate, name,
// CRL, OCSP and time writers live in infofile.cpp.
//
// Every text and value is written as XML character data (see xmltext.h) and
// every element name comes from convertToTag, so no text can open, close or
// forge an element.
#ifndef SRC_REPORT_INFOFILE_H
#define SRC_REPORT_INFOFILE_H

#include <cstring>
#include <list>
#include <string>

#include "libut/GenericFile.h"
#include "libut/StrUtils.h"
#include "libut/no_oop.h"
#include "src/src/report/xmltext.h"

class X509time;
class ASNgenTime;
class ASNinteger;
class SubPubKeyInfo;
class DistinguishedName;
class SignedCertificate;
class SignedCertRevList;
class BasicOCSPResponse;

class InfoFile {
public:
    using Position = std::list<std::string>::iterator;

    // The name of one report element.
    class Tag {
    public:
        explicit Tag(const char* caption) : msgClass(1) { convertToTag(name, caption); }

        std::string name;
        // 2 for an error tag ("E"), 3 for a warning ("W"); set by the caller.
        int msgClass;
    };

    // An element that encloses many statements: opened on the report's stream
    // when constructed, closed when destroyed. Built from a caption alone it
    // writes nothing and serves as the enclosing element of an append chain.
    class Level : public Tag {
    public:
        Level(InfoFile& target, const char* caption) : Tag(caption), report(&target.reportObject())
        {
            report->writeXMLBeginSequence();
            report->writeStraight("<" + name + ">");
        }
        explicit Level(const char* caption) : Tag(caption), report(nullptr) {}
        ~Level()
        {
            if (report != nullptr)
                report->writeStraight("</" + name + ">");
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

        InfoFile* report;
    };

    // Values appended through a writer of class 4 are dropped, and the
    // certificate writer leaves out the public key, while this is false.
    static inline bool debugEnabled = false;

    // A report over `output` (not owned; may be null: nothing is written).
    explicit InfoFile(GenericFile* output) : out(output), msgClass(1), bare(false), root(nullptr) { insertPos = pending.end(); }
    // The flush: a writer whose report holds pending pieces passes them on.
    ~InfoFile()
    {
        if (root != nullptr && root->root != nullptr)
            root->flush();
    }
    // Writers are handed out by value (guaranteed elision); the report itself
    // belongs to its owner.
    InfoFile(const InfoFile&) = delete;
    InfoFile& operator=(const InfoFile&) = delete;

    // Writes the XML declaration when the report's stream is still empty.
    void writeXMLBeginSequence()
    {
        InfoFile& r = reportObject();
        if (r.out != nullptr && r.out->get_pos() == 0)
            r.out->fprintf("%s", "<?xml version=\"1.0\"?>");
    }

    // Appends the element name made from `caption`: Polish letters become their
    // base letters, white space capitalises the next letter and is dropped,
    // letters, digits, "-" and "_" are kept, everything else is dropped;
    // decoding stops at the first malformed UTF-8 sequence. A name that would
    // be empty or start with a digit or "-" (not an XML name) gets a leading
    // "_". Converting a converted name changes nothing.
    static void convertToTag(std::string& out, const char* caption)
    {
        if (caption != nullptr) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(caption);
            std::size_t n = std::strlen(caption);
            bool capitalise = true;
            std::size_t i = 0;
            while (i < n) {
                std::uint32_t cp = 0;
                bool ok = false;
                i += report_xml::decodeUtf8(p + i, n - i, cp, ok);
                if (!ok)
                    break;
                if (cp > 0x7F)
                    cp = static_cast<std::uint32_t>(replaceNoPolish(static_cast<wchar_t>(cp)));
                if (cp == ' ' || (cp >= '\t' && cp <= '\r')) {
                    capitalise = true;
                } else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
                    if (capitalise && cp >= 'a')
                        cp -= 'a' - 'A';
                    out += static_cast<char>(cp);
                    capitalise = false;
                } else if (cp == '-' || cp == '_' || (cp >= '0' && cp <= '9')) {
                    out += static_cast<char>(cp);
                    capitalise = false;
                }
            }
        }
        if (out.empty() || !((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z') || out[0] == '_'))
            out.insert(out.begin(), '_');
    }

    const char* wtBeginTxt() const
    {
        static const char* const begin[] = {"", "<I>", "<E>", "<W>", "<D>"};
        return msgClass >= 0 && msgClass <= 4 ? begin[msgClass] : "";
    }
    const char* wtEndTxt() const
    {
        static const char* const end[] = {"", "</I>", "</E>", "</W>", "</D>"};
        return msgClass >= 0 && msgClass <= 4 ? end[msgClass] : "";
    }

    // Low-level writes, at the report's insertion point.
    // The text as one piece (as character data).
    void writePureString(const char* s)
    {
        if (s != nullptr)
            insertText(s, std::strlen(s));
        else
            activate();
    }
    Position writeOpeningTag(const std::string& caption)
    {
        std::string name;
        convertToTag(name, caption.c_str());
        return insertMarkup("<" + name + ">");
    }
    Position writeClosingTag(const std::string& caption)
    {
        std::string name;
        convertToTag(name, caption.c_str());
        return insertMarkup("</" + name + ">");
    }
    // The same for a name converted already.
    Position writeOpeningTag(const Tag& tag) { return insertMarkup("<" + tag.name + ">"); }
    Position writeClosingTag(const Tag& tag) { return insertMarkup("</" + tag.name + ">"); }
    // Closes the element most recently opened by a Tag, if still open.
    void writeEndingBracket()
    {
        InfoFile& r = activate();
        r.closePendingTag();
    }

    // Value writers.
    // Nothing for empty or blank text; otherwise the text (untrimmed) inside
    // the wrapper of the writer's class, unless the writer is bare.
    void write(const char* text)
    {
        InfoFile& r = activate();
        if (text == nullptr || isBlank(text))
            return;
        std::string piece = bare ? "" : wtBeginTxt();
        report_xml::appendXmlText(piece, text, std::strlen(text));
        if (!bare)
            piece += wtEndTxt();
        r.insertPiece(std::move(piece));
    }
    // One character, no wrapper; nothing for NUL.
    void write(char c)
    {
        activate();
        if (c != '\0')
            insertText(&c, 1);
    }
    void write(const std::string& s) { insertText(s.data(), s.size()); }
    void write(unsigned long v) { insertMarkup(std::to_string(v)); }
    void write(long v) { insertMarkup(std::to_string(v)); }
    // The opening tag alone; the caller closes the element.
    void write(const Tag& tag) { insertMarkup("<" + tag.name + ">"); }
    void write(const X509time& t);
    void write(const ASNgenTime& t);
    void write(const ASNinteger& v);
    void write(const SubPubKeyInfo& key);
    void write(const DistinguishedName& name);
    void write(const SignedCertificate& cert);
    void write(const SignedCertRevList& crl);
    void write(const BasicOCSPResponse& response);

    // Append operators: each returns a writer of class 1 over the same report.
    InfoFile operator<<(const char* text)
    {
        if (passes())
            write(text);
        else
            activate();
        return handle(false);
    }
    InfoFile operator<<(char c)
    {
        if (passes())
            write(c);
        else
            activate();
        return handle(false);
    }
    InfoFile operator<<(const std::string& s)
    {
        if (passes())
            write(s);
        else
            activate();
        return handle(false);
    }
    InfoFile operator<<(unsigned long v)
    {
        if (passes())
            write(v);
        else
            activate();
        return handle(false);
    }
    InfoFile operator<<(long v)
    {
        if (passes())
            write(v);
        else
            activate();
        return handle(false);
    }
    InfoFile operator<<(const X509time& t);
    InfoFile operator<<(const ASNgenTime& t);
    InfoFile operator<<(const ASNinteger& v);
    InfoFile operator<<(const SubPubKeyInfo& key);
    InfoFile operator<<(const DistinguishedName& name);
    InfoFile operator<<(const SignedCertificate& cert);
    InfoFile operator<<(const SignedCertRevList& crl);
    InfoFile operator<<(const BasicOCSPResponse& response);
    // Opens the tag's element; it stays open for the values that follow and is
    // closed by the next tag or level of the report, or by the flush. The
    // writer returned is bare.
    InfoFile operator<<(const Tag& tag)
    {
        InfoFile& r = activate();
        r.closePendingTag();
        r.insertPiece("<" + tag.name + ">");
        r.pendingClose = "</" + tag.name + ">";
        return handle(true);
    }
    // Encloses the rest of the chain in the level's element.
    InfoFile operator<<(const Level& level)
    {
        InfoFile& r = activate();
        r.closePendingTag();
        r.insertPiece("<" + level.name + ">");
        r.insertPos = r.pending.insert(r.insertPos, "</" + level.name + ">");
        return handle(false);
    }

    // Output stream; meaningful on the report object only.
    GenericFile* out;
    // 0 none, 1 information, 2 error, 3 warning, 4 debug.
    int msgClass;
    bool bare;
    // The report that holds the pending pieces: on a writer always the report;
    // on the report object itself, or null while nothing is pending.
    InfoFile* root;
    std::list<std::string> pending;
    Position insertPos;
    std::string pendingClose;

private:
    // A writer over `report`.
    InfoFile(InfoFile* report, bool isBare) : out(nullptr), msgClass(1), bare(isBare), root(report) { insertPos = pending.end(); }

    InfoFile handle(bool isBare) { return InfoFile(&reportObject(), isBare); }

    InfoFile& reportObject() { return root != nullptr ? *root : *this; }

    // Marks the report as holding pending output (the flush follows at the end
    // of the statement) and returns it.
    InfoFile& activate()
    {
        InfoFile& r = reportObject();
        if (r.root == nullptr) {
            r.root = &r;
            r.insertPos = r.pending.end();
        }
        return r;
    }

    bool passes() const { return debugEnabled || msgClass != 4; }

    static bool isBlank(const char* text)
    {
        for (; *text != '\0'; ++text)
            if (isNotWhiteSpace(static_cast<unsigned char>(*text)))
                return false;
        return true;
    }

    // On the report object: insert one piece before the insertion point.
    void insertPiece(std::string piece) { pending.insert(insertPos, std::move(piece)); }
    void closePendingTag()
    {
        if (!pendingClose.empty()) {
            insertPiece(std::move(pendingClose));
            pendingClose.clear();
        }
    }

    Position insertMarkup(std::string piece)
    {
        InfoFile& r = activate();
        r.insertPiece(std::move(piece));
        return r.insertPos;
    }
    void insertText(const char* text, std::size_t n)
    {
        InfoFile& r = activate();
        if (n != 0)
            r.insertPiece(report_xml::xmlText(text, n));
    }

    // Written past the pending list, by levels.
    void writeStraight(const std::string& s)
    {
        if (out != nullptr)
            out->write(s.size(), s.data());
    }

    // On the report object: the declaration on an empty stream, the open tag's
    // closing tag, then every pending piece in order. Best effort: the results
    // of the stream writes are not checked.
    void flush() noexcept
    {
        try {
            if (out != nullptr && out->get_pos() == 0)
                out->fprintf("%s", "<?xml version=\"1.0\"?>");
            if (!pendingClose.empty()) {
                pending.insert(insertPos, pendingClose);
                pendingClose.clear();
            }
            if (out != nullptr)
                for (const std::string& piece : pending)
                    out->write(piece.size(), piece.data());
        } catch (...) {
            // A stream that throws (out of memory) loses this statement's
            // pieces; the report stays usable.
        }
        pending.clear();
        pendingClose.clear();
        insertPos = pending.end();
        root = nullptr;
    }
};

#endif
