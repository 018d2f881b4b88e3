// MrvApiException: a failure inside the core that carries the result code the
// C interface returns for it (89 invalid message format, 100 out of memory, ...),
// together with an optional text.
#ifndef MRV_API_EXCEPTION_H
#define MRV_API_EXCEPTION_H

#include <stdexcept>
#include <string>

class MrvApiException : public std::runtime_error {
public:
    explicit MrvApiException(int code, const std::string& text = std::string())
        : std::runtime_error(text), m_code(code)
    {
    }

    // The result code of the C interface.
    int getCode() const noexcept { return m_code; }

private:
    int m_code;
};

#endif
