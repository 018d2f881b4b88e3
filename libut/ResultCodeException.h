// MrvException, the failures of the core, and MrvApiException, a failure that
// carries the result code the C interface returns for it (89 invalid message
// format, 100 out of memory, ...), together with an optional text. Below
// every layer that throws them, so that none needs the C interface's headers.
#ifndef LIBUT_RESULTCODEEXCEPTION_H
#define LIBUT_RESULTCODEEXCEPTION_H

#include <stdexcept>
#include <string>

class MrvException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MrvApiException : public MrvException {
public:
    explicit MrvApiException(int code, const std::string& text = std::string())
        : MrvException(text), m_code(code)
    {
    }

    // The result code of the C interface.
    int getCode() const noexcept { return m_code; }

private:
    int m_code;
};

#endif
