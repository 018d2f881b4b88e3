#include "xmlb64transform.h"

#include <cstring>

#include "Base64.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"

XmlB64MemoryTransform::~XmlB64MemoryTransform() = default;

void XmlB64MemoryTransform::removeWhiteSpaces(const unsigned char* data, unsigned long length, std::string& out)
{
    out.reserve(length > out.size() ? length : out.size());
    for (unsigned long i = 0; i < length; ++i) {
        unsigned char c = data[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out.push_back(static_cast<char>(c));
    }
}

void XmlB64MemoryTransform::execute(const unsigned char* data, unsigned long length)
{
    ZIRIZ_ASSERT(data != nullptr);
    if (length == 0)
        length = static_cast<unsigned long>(std::strlen(reinterpret_cast<const char*>(data)));
    m_output.clear();
    if (length == 0)
        throw MrvApiException(xmlcode::kTransformFailed);
    if (!decode) {
        if (length > static_cast<unsigned long>(0x7fffffffL) / 4 * 3)
            throw MrvApiException(xmlcode::kTransformFailed);
        m_output.resize((length + 2) / 3 * 4);
        long n = base64_encode_buffer(data, static_cast<long>(length), &m_output[0]);
        if (n <= 0) {
            m_output.clear();
            throw MrvApiException(xmlcode::kTransformFailed);
        }
        m_output.resize(static_cast<std::size_t>(n));
        return;
    }
    std::string text;
    removeWhiteSpaces(data, length, text);
    if (text.empty() || text.size() % 4 != 0 || text.size() > 0x7fffffffUL)
        throw MrvApiException(xmlcode::kTransformFailed);
    m_output.resize(text.size() / 4 * 3);
    long n = base64_decode_buffer(text.data(), static_cast<long>(text.size()), &m_output[0]);
    if (n <= 0) {
        m_output.clear();
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    m_output.resize(static_cast<std::size_t>(n));
}

XmlNodeContToMemTransform::~XmlNodeContToMemTransform()
{
    if (m_text != nullptr)
        xmlFree(m_text);
}

void XmlNodeContToMemTransform::execute(xmlNode* startNode)
{
    ZIRIZ_ASSERT(startNode != NULL);
    if (m_text != nullptr)
        xmlFree(m_text);
    m_length = 0;
    m_text = xmlNodeGetContent(startNode);
    if (m_text == nullptr)
        throw MrvApiException(xmlcode::kEmptyTransform);
    m_length = static_cast<unsigned long>(std::strlen(reinterpret_cast<const char*>(m_text)));
}
