#include "xmlencryption.h"

#include <stdexcept>

#include "Base64.h"
#include "asnocstr.h"

std::string XmlEncCreator::encodePublicKey(const ECPublicKey& ecPublicKey)
{
    ASNoctstr point;
    if (!ecPublicKey.pubExport(point) || point.getContentsLength() <= 0 || point.getMemory() == nullptr)
        throw std::runtime_error("Nie udało się wyeksportować danych klucza publicznego");
    const long n = point.getContentsLength();
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(point.getMemory());
    // Compressed (02, 03) and hybrid (06, 07) points are refused, as is a
    // lone 04 without coordinates.
    if (octets[0] != 0x04 || n < 3 || (n - 1) % 2 != 0)
        throw std::runtime_error("Klucz publiczny EC nie jest w postaci nieskompresowanej");
    std::string text(static_cast<std::size_t>(4 * ((n + 2) / 3)), '\0');
    const long written = base64_encode_buffer(octets, n, &text[0]);
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}
