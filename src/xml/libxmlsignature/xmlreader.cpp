// XmlReader: bytes to a libxml2 tree through the push parser, under the
// engine's parse guard, and the node searches by XPointer and XPath.
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "File.h"
#include "GenericFile.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlmisc.h"
#include "xmlsignature.h"
#include "xmlxpathtransform.h"

namespace {

// Entity output may grow to this multiple of the input, and at least to
// kEntityFloor octets.
constexpr std::uint64_t kEntityFactor = 10;
constexpr std::uint64_t kEntityFloor = 1024 * 1024;
constexpr std::uint64_t kSaturated = ~std::uint64_t(0) / 4;
constexpr int kEntityNesting = 64;

// The state of one guarded parse, found by the callbacks through a
// thread-local pointer (the parser context's _private belongs to others).
struct ParseGuard {
    xmlParserCtxt* ctxt = nullptr;
    std::uint64_t inputSeen = 0;
    std::uint64_t inputTotal = 0;
    std::uint64_t expanded = 0;
    bool externalRefused = false;
    bool tooLarge = false;
    // A reference to an entity nobody declared (its declaration may sit in an
    // external DTD that is never fetched): the content would silently differ.
    bool undeclared = false;

    bool failed() const { return externalRefused || tooLarge || undeclared; }
    std::map<const xmlEntity*, std::uint64_t> sizes;
    std::set<const xmlEntity*> inProgress;

    std::uint64_t bound() const
    {
        std::uint64_t input = inputTotal > inputSeen ? inputTotal : inputSeen;
        std::uint64_t b = input > kSaturated / kEntityFactor ? kSaturated : input * kEntityFactor;
        return b > kEntityFloor ? b : kEntityFloor;
    }
};

thread_local ParseGuard* t_guard = nullptr;

ParseGuard* guardOf(void* ctx)
{
    return t_guard != nullptr && t_guard->ctxt == static_cast<xmlParserCtxt*>(ctx) ? t_guard : nullptr;
}

std::uint64_t addSat(std::uint64_t a, std::uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

// The octets an internal entity turns into when fully expanded, computed from
// the declarations (memoised): what the tree receives however libxml2 copies.
std::uint64_t expandedSize(ParseGuard& g, xmlDoc* doc, const xmlEntity* ent, int depth)
{
    if (ent == nullptr)
        return 0;
    auto known = g.sizes.find(ent);
    if (known != g.sizes.end())
        return known->second;
    if (ent->etype != XML_INTERNAL_GENERAL_ENTITY && ent->etype != XML_INTERNAL_PREDEFINED_ENTITY)
        return 0;
    if (depth > kEntityNesting || g.inProgress.count(ent) != 0)
        return kSaturated;
    g.inProgress.insert(ent);
    std::uint64_t total = 0;
    const xmlChar* p = ent->content;
    const xmlChar* end = p != nullptr ? p + (ent->length > 0 ? ent->length : xmlStrlen(p)) : nullptr;
    while (p != nullptr && p < end) {
        if (*p != '&') {
            ++total;
            ++p;
            continue;
        }
        const xmlChar* semi = p + 1;
        while (semi < end && *semi != ';')
            ++semi;
        if (semi >= end) {
            total = addSat(total, static_cast<std::uint64_t>(end - p));
            break;
        }
        if (p[1] == '#') {
            total = addSat(total, 4);
        } else {
            std::string name(reinterpret_cast<const char*>(p + 1), static_cast<std::size_t>(semi - p - 1));
            const xmlEntity* inner = xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(name.c_str()));
            if (inner == nullptr && doc != nullptr)
                inner = xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str()));
            total = addSat(total, inner != nullptr ? expandedSize(g, doc, inner, depth + 1) : 0);
        }
        p = semi + 1;
    }
    g.inProgress.erase(ent);
    g.sizes[ent] = total;
    return total;
}

void stopParse(xmlParserCtxt* ctxt) { xmlStopParser(ctxt); }

xmlEntity* guardedGetEntity(void* ctx, const xmlChar* name)
{
    xmlEntity* ent = xmlSAX2GetEntity(ctx, name);
    ParseGuard* g = guardOf(ctx);
    if (g == nullptr)
        return ent;
    xmlParserCtxt* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ent == nullptr) {
        g->undeclared = true;
        stopParse(ctxt);
        return nullptr;
    }
    if (ent->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY || ent->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY) {
        // A document never pulls outside data in: not a file, not the network.
        if (ent->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
            g->externalRefused = true;
            stopParse(ctxt);
            return nullptr;
        }
        return ent;
    }
    g->expanded = addSat(g->expanded, expandedSize(*g, ctxt->myDoc, ent, 0));
    if (g->expanded > g->bound()) {
        g->tooLarge = true;
        stopParse(ctxt);
        return nullptr;
    }
    return ent;
}

xmlEntity* guardedGetParameterEntity(void* ctx, const xmlChar* name)
{
    xmlEntity* ent = xmlSAX2GetParameterEntity(ctx, name);
    ParseGuard* g = guardOf(ctx);
    if (g != nullptr && ent != nullptr && ent->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
        g->externalRefused = true;
        stopParse(static_cast<xmlParserCtxt*>(ctx));
        return nullptr;
    }
    return ent;
}

// The external DTD subset is never fetched.
void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInput* refusingLoader(const char*, const char*, xmlParserCtxt* ctxt)
{
    if (ParseGuard* g = guardOf(ctxt))
        g->externalRefused = true;
    return nullptr;
}

// While it lives, libxml2 writes nothing on stderr from this thread: the
// messages raised outside a parser context (the input's encoding conversion
// of a binary file probed for XML) would otherwise go there. A parse's own
// failure is still in its context, from which it is reported.
void ignoreXmlMessage(void*, xmlErrorPtr) {}

class QuietMessages {
public:
    QuietMessages() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, ignoreXmlMessage);
    }
    ~QuietMessages() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

// Installs the guard on a fresh push parser and makes it current for this thread.
class GuardScope {
public:
    GuardScope(ParseGuard& guard, xmlParserCtxt* ctxt) : m_previous(t_guard)
    {
        guard.ctxt = ctxt;
        // The parser's messages stay in its context, from which a failure is
        // reported to the caller's report; none is printed on stderr.
        xmlCtxtUseOptions(ctxt, xmlEngineParseOptions() | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ctxt->loadsubset |= XML_DETECT_IDS | XML_COMPLETE_ATTRS;
        if (ctxt->sax != nullptr) {
            ctxt->sax->getEntity = guardedGetEntity;
            ctxt->sax->getParameterEntity = guardedGetParameterEntity;
            ctxt->sax->externalSubset = ignoreExternalSubset;
        }
        t_guard = &guard;
    }
    ~GuardScope() { t_guard = m_previous; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    ParseGuard* m_previous;
};

void freeParser(xmlParserCtxt* ctxt)
{
    if (ctxt == nullptr)
        return;
    if (ctxt->myDoc != nullptr) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
}

void reportError(MRVctx* ctx, const char* text)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << text;
}

void reportInfo(MRVctx* ctx, const char* text)
{
    if (ctx == nullptr || text == nullptr || *text == '\0')
        return;
    InfoFile::Tag tag("I");
    tag.msgClass = 1;
    ctx->report << tag << text;
}

void reportParseFailure(MRVctx* ctx, xmlParserCtxt* parser, int code, const ParseGuard& guard)
{
    if (ctx == nullptr)
        return;
    reportError(ctx, ("xmlParseChunk zwrócił błąd " + std::to_string(code)).c_str());
    if (guard.externalRefused) {
        reportInfo(ctx, "odwołanie do zewnętrznej encji lub DTD zostało odrzucone");
    } else if (guard.tooLarge) {
        reportInfo(ctx, "rozwinięcie encji przekracza dopuszczalny rozmiar dokumentu");
    } else if (guard.undeclared) {
        reportInfo(ctx, "odwołanie do niezadeklarowanej encji");
    } else {
        const xmlError* err = parser != nullptr ? &parser->lastError : nullptr;
        if (err == nullptr || err->message == nullptr)
            err = xmlGetLastError();
        if (err != nullptr && err->message != nullptr) {
            std::string message(err->message);
            while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
                message.pop_back();
            reportInfo(ctx, message.c_str());
        }
    }
}

constexpr std::size_t kPiece = 4096;

// ---- Large ds:Object text left in the source.
//
// A run of character data that is the Object's text is held back from the
// tree builder; once it passes kStreamFrom octets it is no longer held but
// only located in the source, and when the run ends the tree receives a
// marker in its place. A run qualifies while every piece the parser hands
// over lies in its input buffer (so is the file's bytes as they stand, no
// entity or character reference, no dropped carriage return), follows the
// previous one without a gap, and has no '>' (which canonicalisation would
// escape). A run that stops qualifying goes into the tree as it was read.

constexpr std::size_t kStreamFrom = 64 * 1024;

struct TextStreamer {
    xmlParserCtxt* ctxt = nullptr;
    GenericFile* source = nullptr;
    // Where the parser's input started in the source.
    std::uint64_t base = 0;
    std::vector<XmlStreamedObject>* out = nullptr;
    charactersSAXFunc characters = nullptr;
    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
    commentSAXFunc comment = nullptr;
    processingInstructionSAXFunc instruction = nullptr;
    cdataBlockSAXFunc cdata = nullptr;
    referenceSAXFunc reference = nullptr;

    enum State { NONE, HELD, LOCATED, PASS } state = NONE;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::string held;
    // A source that failed to read back: the parse fails.
    bool failed = false;
};

thread_local TextStreamer* t_streamer = nullptr;

TextStreamer* streamerOf(void* ctx)
{
    return t_streamer != nullptr && t_streamer->ctxt == static_cast<xmlParserCtxt*>(ctx) ? t_streamer : nullptr;
}

bool isDsObject(const xmlNode* n)
{
    return n != nullptr && n->type == XML_ELEMENT_NODE && n->ns != nullptr && n->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(n->name), "Object") == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), XML_NS_DSIG) == 0;
}

// The source offset of parser-supplied characters, when they lie in the
// document's own undecoded input buffer.
bool locate(const TextStreamer& s, const xmlChar* ch, int len, std::uint64_t* offset)
{
    const xmlParserCtxt* c = s.ctxt;
    const xmlParserInput* in = c->input;
    if (c->inputNr != 1 || in == nullptr || in->buf == nullptr || in->buf->encoder != nullptr ||
        in->base == nullptr || in->end == nullptr || ch < in->base || ch + len > in->end)
        return false;
    *offset = s.base + static_cast<std::uint64_t>(in->consumed) + static_cast<std::uint64_t>(ch - in->base);
    return true;
}

// Hands the run located so far to the tree builder as text, read back from
// the source.
void passLocated(TextStreamer& s)
{
    if (!xmlStreamRange(s.source, s.start, s.length, [&s](const char* p, std::size_t n) {
            s.characters(s.ctxt, reinterpret_cast<const xmlChar*>(p), static_cast<int>(n));
            return true;
        }))
        s.failed = true;
}

void endRun(TextStreamer& s)
{
    if (s.state == TextStreamer::HELD && !s.held.empty())
        s.characters(s.ctxt, reinterpret_cast<const xmlChar*>(s.held.data()), static_cast<int>(s.held.size()));
    if (s.state == TextStreamer::LOCATED) {
        XmlStreamedObject o;
        o.marker = xmlStreamMarker();
        o.source = s.source;
        o.verbatim = true;
        o.offset = s.start;
        o.length = s.length;
        s.characters(s.ctxt, reinterpret_cast<const xmlChar*>(o.marker.data()), static_cast<int>(o.marker.size()));
        xmlNode* parent = s.ctxt->node;
        o.node = parent != nullptr ? parent->last : nullptr;
        if (o.node == nullptr || o.node->type != XML_TEXT_NODE || o.node->content == nullptr ||
            o.marker != reinterpret_cast<const char*>(o.node->content))
            s.failed = true;
        else
            s.out->push_back(std::move(o));
    }
    s.state = TextStreamer::NONE;
    s.held.clear();
    s.held.shrink_to_fit();
    s.length = 0;
}

void streamedCharacters(void* ctx, const xmlChar* ch, int len)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        // A parser of entity content shares the callbacks: its text goes on as before.
        if (t_streamer != nullptr)
            t_streamer->characters(ctx, ch, len);
        return;
    }
    xmlParserCtxt* c = s->ctxt;
    if (s->state == TextStreamer::PASS || s->failed || len <= 0) {
        s->characters(ctx, ch, len);
        return;
    }
    std::uint64_t at = 0;
    const bool located = locate(*s, ch, len, &at) && std::memchr(ch, '>', static_cast<std::size_t>(len)) == nullptr;
    if (s->state == TextStreamer::NONE) {
        // Only the text of a ds:Object in a document without a DTD (whose
        // entities could add nodes past the callbacks), not joined to text
        // already in the tree.
        xmlNode* parent = c->node;
        if (!located || !isDsObject(parent) || (c->myDoc != nullptr && c->myDoc->intSubset != nullptr) ||
            (parent->last != nullptr && parent->last->type == XML_TEXT_NODE)) {
            s->state = TextStreamer::PASS;
            s->characters(ctx, ch, len);
            return;
        }
        s->state = TextStreamer::HELD;
        s->start = at;
        s->length = 0;
    }
    if (!located || at != s->start + s->length) {
        if (s->state == TextStreamer::HELD)
            s->characters(ctx, reinterpret_cast<const xmlChar*>(s->held.data()), static_cast<int>(s->held.size()));
        else
            passLocated(*s);
        s->held.clear();
        s->held.shrink_to_fit();
        s->state = TextStreamer::PASS;
        s->characters(ctx, ch, len);
        return;
    }
    s->length += static_cast<std::uint64_t>(len);
    if (s->state != TextStreamer::HELD)
        return;
    s->held.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    if (s->held.size() < kStreamFrom)
        return;
    // The held octets must be what the source holds at the place found for
    // them: then the rest of the run is located by the same reckoning.
    std::string back;
    back.reserve(s->held.size());
    const bool read = xmlStreamRange(s->source, s->start, s->length, [&back](const char* p, std::size_t n) {
        back.append(p, n);
        return true;
    });
    if (!read || back != s->held) {
        s->characters(ctx, reinterpret_cast<const xmlChar*>(s->held.data()), static_cast<int>(s->held.size()));
        s->state = TextStreamer::PASS;
    } else {
        s->state = TextStreamer::LOCATED;
    }
    s->held.clear();
    s->held.shrink_to_fit();
}

void streamedStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                          int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                          const xmlChar** attributes)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->startElement != nullptr)
            t_streamer->startElement(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                                     attributes);
        return;
    }
    endRun(*s);
    s->startElement(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void streamedEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->endElement != nullptr)
            t_streamer->endElement(ctx, localname, prefix, uri);
        return;
    }
    endRun(*s);
    s->endElement(ctx, localname, prefix, uri);
}

void streamedComment(void* ctx, const xmlChar* value)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->comment != nullptr)
            t_streamer->comment(ctx, value);
        return;
    }
    endRun(*s);
    if (s->comment != nullptr)
        s->comment(ctx, value);
}

void streamedInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->instruction != nullptr)
            t_streamer->instruction(ctx, target, data);
        return;
    }
    endRun(*s);
    if (s->instruction != nullptr)
        s->instruction(ctx, target, data);
}

void streamedCdata(void* ctx, const xmlChar* value, int len)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->cdata != nullptr)
            t_streamer->cdata(ctx, value, len);
        return;
    }
    endRun(*s);
    if (s->cdata != nullptr)
        s->cdata(ctx, value, len);
}

void streamedReference(void* ctx, const xmlChar* name)
{
    TextStreamer* s = streamerOf(ctx);
    if (s == nullptr) {
        if (t_streamer != nullptr && t_streamer->reference != nullptr)
            t_streamer->reference(ctx, name);
        return;
    }
    endRun(*s);
    if (s->reference != nullptr)
        s->reference(ctx, name);
}

// Installs the streamer on a parser for the life of the scope.
class StreamerScope {
public:
    StreamerScope(TextStreamer& streamer, xmlParserCtxt* ctxt) : m_streamer(streamer), m_previous(t_streamer)
    {
        xmlSAXHandler* sax = ctxt->sax;
        streamer.ctxt = ctxt;
        streamer.characters = sax->characters;
        streamer.startElement = sax->startElementNs;
        streamer.endElement = sax->endElementNs;
        streamer.comment = sax->comment;
        streamer.instruction = sax->processingInstruction;
        streamer.cdata = sax->cdataBlock;
        streamer.reference = sax->reference;
        if (sax->initialized != XML_SAX2_MAGIC || sax->characters == nullptr || sax->startElementNs == nullptr ||
            sax->endElementNs == nullptr)
            return;
        // Blanks stay text as before: the two callbacks stay one.
        if (sax->ignorableWhitespace == sax->characters)
            sax->ignorableWhitespace = streamedCharacters;
        sax->characters = streamedCharacters;
        sax->startElementNs = streamedStartElement;
        sax->endElementNs = streamedEndElement;
        sax->comment = streamedComment;
        sax->processingInstruction = streamedInstruction;
        sax->cdataBlock = streamedCdata;
        sax->reference = streamedReference;
        t_streamer = &streamer;
        m_installed = true;
    }
    // The parser was freed: only the thread's streamer is put back.
    void parserFreed() { m_parserAlive = false; }
    ~StreamerScope()
    {
        if (!m_installed)
            return;
        t_streamer = m_previous;
        if (!m_parserAlive)
            return;
        xmlSAXHandler* sax = m_streamer.ctxt->sax;
        if (sax->ignorableWhitespace == streamedCharacters)
            sax->ignorableWhitespace = m_streamer.characters;
        sax->characters = m_streamer.characters;
        sax->startElementNs = m_streamer.startElement;
        sax->endElementNs = m_streamer.endElement;
        sax->comment = m_streamer.comment;
        sax->processingInstruction = m_streamer.instruction;
        sax->cdataBlock = m_streamer.cdata;
        sax->reference = m_streamer.reference;
    }
    StreamerScope(const StreamerScope&) = delete;
    StreamerScope& operator=(const StreamerScope&) = delete;

private:
    TextStreamer& m_streamer;
    TextStreamer* m_previous;
    bool m_installed = false;
    bool m_parserAlive = true;
};

}  // namespace

void xmlEngineInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refusingLoader);
    });
    xmlWatchTreeChanges();
}

int xmlEngineParseOptions()
{
    return XML_PARSE_HUGE | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET;
}

void XmlReader::setDoc(xmlDoc* doc)
{
    if (doc != nullptr && doc == m_doc) {
        m_root = xmlDocGetRootElement(doc);
        return;
    }
    if (m_doc != nullptr && m_doc != doc && m_doc->_private == &m_streamed)
        m_doc->_private = nullptr;
    m_streamed.clear();
    m_doc = doc;
    m_root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

void XmlReader::freeDoc()
{
    if (m_doc != nullptr) {
        if (m_doc->_private == &m_streamed)
            m_doc->_private = nullptr;
        xmlFreeDoc(m_doc);
    }
    m_streamed.clear();
    m_doc = nullptr;
    m_root = nullptr;
}

int XmlReader::loadXmlChunk(GenericFile* input, size_t& count, xmlParserCtxt* parser, char* buffer,
                            MRVctx* reportContext)
{
    std::uint64_t got = 0;
    short status = input->read(kPiece, buffer, &got);
    if (status == -1) {
        freeParser(parser);
        reportError(reportContext, "Błąd czytania z pliku XML");
        return xmlcode::kReadInFile;
    }
    if (status != 0) {
        freeParser(parser);
        ZIRIZ_ASSERT(0);
    }
    count = static_cast<size_t>(got);
    ParseGuard* g = guardOf(parser);
    if (g != nullptr)
        g->inputSeen += got;
    int rc = count > 0 ? xmlParseChunk(parser, buffer, static_cast<int>(count), 0)
                       : xmlParseChunk(parser, nullptr, 0, 1);
    bool guardFailed = g != nullptr && g->failed();
    if (rc != 0 || guardFailed || (count == 0 && !parser->wellFormed)) {
        if (rc == 0)
            rc = parser->errNo != 0 ? parser->errNo : XML_ERR_USER_STOP;
        if (g != nullptr)
            reportParseFailure(reportContext, parser, rc, *g);
        freeParser(parser);
        return xmlcode::kInvMsg;
    }
    return 0;
}

int XmlReader::loadXml(GenericFile* input, MRVctx* reportContext)
{
    xmlEngineInit();
    freeDoc();
    if (input == nullptr)
        return xmlcode::kReadInFile;
    char buffer[kPiece];
    std::memset(buffer, 0, sizeof buffer);
    const std::int64_t startPos = input->get_pos();
    std::uint64_t got = 0;
    if (input->read(4, buffer, &got) != 0 || got < 4)
        return xmlcode::kReadInFile;
    QuietMessages quiet;
    xmlParserCtxt* parser = xmlCreatePushParserCtxt(nullptr, nullptr, buffer, 4, nullptr);
    if (parser == nullptr)
        return xmlcode::kInvMsg;
    ParseGuard guard;
    guard.inputSeen = 4;
    std::int64_t total = input->length();
    std::int64_t pos = input->get_pos();
    if (total >= 0 && pos >= 4 && total >= pos - 4)
        guard.inputTotal = static_cast<std::uint64_t>(total - (pos - 4));
    GuardScope scope(guard, parser);
    std::vector<XmlStreamedObject> streamed;
    TextStreamer streamer;
    streamer.source = input;
    streamer.base = static_cast<std::uint64_t>(startPos);
    streamer.out = &streamed;
    std::unique_ptr<StreamerScope> streaming;
    if (streamLargeText && startPos >= 0)
        streaming.reset(new StreamerScope(streamer, parser));
    for (;;) {
        size_t count = 0;
        int rc = loadXmlChunk(input, count, parser, buffer, reportContext);
        if (rc != 0) {
            if (streaming != nullptr)
                streaming->parserFreed();
            return rc;
        }
        if (streamer.failed) {
            reportError(reportContext, "Błąd czytania z pliku XML");
            streaming.reset();
            freeParser(parser);
            return xmlcode::kReadInFile;
        }
        if (count == 0)
            break;
    }
    streaming.reset();
    xmlDoc* doc = parser->myDoc;
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);
    if (doc == nullptr)
        return xmlcode::kInvMsg;
    if (xmlDocGetRootElement(doc) == nullptr) {
        xmlFreeDoc(doc);
        return xmlcode::kInvMsg;
    }
    setDoc(doc);
    if (!streamed.empty()) {
        m_streamed = std::move(streamed);
        doc->_private = &m_streamed;
    }
    return 0;
}

int XmlReader::loadXml(const char* data, unsigned length)
{
    if (data == nullptr || length == 0)
        return xmlcode::kInvPar;
    xmlEngineInit();
    freeDoc();
    const int head = length < 4 ? static_cast<int>(length) : 4;
    QuietMessages quiet;
    xmlParserCtxt* parser = xmlCreatePushParserCtxt(nullptr, nullptr, data, head, nullptr);
    if (parser == nullptr)
        return xmlcode::kInvMsg;
    ParseGuard guard;
    guard.inputSeen = length;
    guard.inputTotal = length;
    GuardScope scope(guard, parser);
    // The rest in bounded pieces: the parser's chunk length is an int.
    unsigned offset = static_cast<unsigned>(head);
    int rc = 0;
    while (rc == 0 && offset < length) {
        unsigned piece = length - offset > (1u << 30) ? (1u << 30) : length - offset;
        rc = xmlParseChunk(parser, data + offset, static_cast<int>(piece), 0);
        offset += piece;
        if (guard.failed())
            break;
    }
    if (rc == 0 && !guard.failed())
        rc = xmlParseChunk(parser, nullptr, 0, 1);
    if (rc != 0 || guard.failed() || !parser->wellFormed) {
        freeParser(parser);
        return xmlcode::kInvMsg;
    }
    xmlDoc* doc = parser->myDoc;
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        return xmlcode::kInvMsg;
    }
    setDoc(doc);
    return 0;
}

int XmlReader::loadXml(const char* path)
{
    File file;
    if (path == nullptr || file.open(path, "rb") != 0)
        return xmlcode::kOpenInFile;
    return loadXml(&file, nullptr);
}

bool XmlReader::isXml(GenericFile* input)
{
    if (input == nullptr)
        return false;
    xmlEngineInit();
    // A well-formed document start: the octets parse without an error up to
    // the complete start tag of the root element (within the first 64 KiB),
    // and the 320 octets after it parse without one too (libxml2's push
    // parser takes character data in runs of 300). A binary file that merely
    // begins with '<' fails long before.
    constexpr std::uint64_t kWindow = 64 * 1024;
    constexpr std::uint64_t kAfterRoot = 320;
    const std::int64_t position = input->get_pos();
    char buffer[kAfterRoot];
    std::memset(buffer, 0, sizeof buffer);
    std::uint64_t got = 0;
    if (input->read(4, buffer, &got) != 0 || got < 4) {
        input->set_pos(position);
        return false;
    }
    QuietMessages quiet;
    xmlParserCtxt* parser = xmlCreatePushParserCtxt(nullptr, nullptr, buffer, 4, nullptr);
    if (parser == nullptr) {
        input->set_pos(position);
        return false;
    }
    ParseGuard guard;
    GuardScope scope(guard, parser);
    guard.inputSeen = 4;
    auto rootSeen = [parser] { return parser->myDoc != nullptr && xmlDocGetRootElement(parser->myDoc) != nullptr; };
    auto clean = [parser, &guard] { return parser->wellFormed != 0 && parser->errNo == 0 && !guard.failed(); };
    // The input is read in blocks and given to the parser octet by octet,
    // so that the answer is made at the root's start tag.
    std::vector<char> block(4096);
    std::size_t held = 0, at = 0;
    auto next = [&](char& c) {
        if (at == held) {
            got = 0;
            if (input->read(block.size(), block.data(), &got) != 0 || got == 0)
                return false;
            held = static_cast<std::size_t>(got);
            at = 0;
        }
        c = block[at++];
        return true;
    };
    char c = 0;
    while (clean() && !rootSeen() && guard.inputSeen < kWindow && next(c)) {
        guard.inputSeen += 1;
        xmlParseChunk(parser, &c, 1, 0);
    }
    bool answer = clean() && rootSeen();
    if (answer) {
        std::size_t n = 0;
        while (n < sizeof buffer && next(c))
            buffer[n++] = c;
        if (n > 0) {
            guard.inputSeen += n;
            xmlParseChunk(parser, buffer, static_cast<int>(n), 0);
            answer = clean();
        }
    }
    input->set_pos(position);
    freeParser(parser);
    return answer;
}

int XmlReader::findNodes(xmlNode* context, const char* expression, std::vector<xmlNode*>& out)
{
    XmlXPointerTransform transform(context, expression != nullptr ? expression : "");
    try {
        transform.execute();
    } catch (const MrvApiException& e) {
        if (e.getCode() == xmlcode::kEmptyTransform)
            return 0;
        if (e.getCode() == xmlcode::kTransformFailed)
            return xmlcode::kInvMsg;
        return e.getCode();
    }
    xmlNodeSet* nodes = transform.getOutputNodes();
    out.clear();
    for (int i = 0; i < nodes->nodeNr; ++i)
        out.push_back(nodes->nodeTab[i]);
    xmlXPathFreeNodeSet(nodes);
    return 0;
}

int XmlReader::findNodes(const char* expression, std::vector<xmlNode*>& out)
{
    ZIRIZ_ASSERT(m_root != NULL);
    return findNodes(m_root, expression, out);
}

namespace {

// The schemes libxml2's XPointer evaluator knows. No XPath 1.0 expression
// opens with one of them (none is a core function), so they tell the two
// forms apart; a bare name stays an XPath child step.
bool isXPointer(const char* expression)
{
    const char* p = expression;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    for (const char* scheme : {"xpointer(", "xpath1(", "xmlns(", "element("})
        if (std::strncmp(p, scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

// The node set of an XPath 1.0 expression from the document node, under the
// operation limit of every outside expression; null when it does not parse,
// fails or yields another type.
xmlNodeSet* xpathNodes(xmlNode* context, const char* expression)
{
    xmlXPathContext* ctx = xmlMakeLimitedXPathContext(context->doc, context);
    ctx->node = reinterpret_cast<xmlNode*>(context->doc);
    xmlXPathObject* result = nullptr;
    {
        QuietMessages quiet;
        result = xmlXPathEval(reinterpret_cast<const xmlChar*>(expression), ctx);
    }
    xmlXPathFreeContext(ctx);
    if (result == nullptr)
        return nullptr;
    xmlNodeSet* nodes = nullptr;
    if (result->type == XPATH_NODESET) {
        nodes = result->nodesetval;
        result->nodesetval = nullptr;
    }
    xmlXPathFreeObject(result);
    return nodes;
}

}  // namespace

int XmlReader::selectElements(xmlNode* context, const char* expression, std::vector<xmlNode*>& out)
{
    if (context == nullptr || context->doc == nullptr || expression == nullptr || *expression == '\0')
        ZIRIZ_ASSERT(0);
    xmlNodeSet* nodes = nullptr;
    if (isXPointer(expression)) {
        XmlXPointerTransform transform(context, expression);
        try {
            transform.execute();
        } catch (const MrvApiException& e) {
            if (e.getCode() == xmlcode::kEmptyTransform || e.getCode() == xmlcode::kTransformFailed)
                return xmlcode::kInvXPath;
            throw;
        }
        nodes = transform.getOutputNodes();
    } else {
        nodes = xpathNodes(context, expression);
    }
    if (nodes == nullptr)
        return xmlcode::kInvXPath;
    // A namespace node in the set is an xmlNs; its type sits where a node's
    // does, so it is told by the type before anything else is read. The set
    // holds each node once: only the root can come twice, as itself and for
    // the document node.
    xmlNode* root = xmlDocGetRootElement(context->doc);
    bool rootTaken = false;
    std::vector<xmlNode*> found;
    for (int i = 0; i < nodes->nodeNr; ++i) {
        xmlNode* n = nodes->nodeTab[i];
        if (n != nullptr && (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE))
            n = root;
        if (n == nullptr || n->type != XML_ELEMENT_NODE)
            continue;
        if (n == root) {
            if (rootTaken)
                continue;
            rootTaken = true;
        }
        found.push_back(n);
    }
    xmlXPathFreeNodeSet(nodes);
    if (found.empty())
        return xmlcode::kInvXPath;
    out.swap(found);
    return 0;
}

bool XmlReader::getNode(xmlNode* context, const char* expression, xmlNode** out)
{
    if (context == nullptr || expression == nullptr || out == nullptr || *expression == '\0')
        ZIRIZ_ASSERT(0);
    XmlXPointerTransform transform(context, expression);
    try {
        transform.execute();
    } catch (const MrvApiException& e) {
        if (e.getCode() == xmlcode::kEmptyTransform || e.getCode() == xmlcode::kTransformFailed)
            return false;
        throw;
    }
    xmlNodeSet* nodes = transform.getOutputNodes();
    bool one = nodes->nodeNr == 1;
    if (one)
        *out = nodes->nodeTab[0];
    xmlXPathFreeNodeSet(nodes);
    return one;
}
