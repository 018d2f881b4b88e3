// The operation report as far as the helpers below the validation code use it:
// texts appended to the report's current element, chainable.
#ifndef SRC_REPORT_INFOFILE_H
#define SRC_REPORT_INFOFILE_H

#include <string>

class InfoFile {
public:
    InfoFile() = default;

    // Appends the text to the current element; the same writer is returned.
    InfoFile& operator<<(const char* text)
    {
        if (text != nullptr)
            current += text;
        return *this;
    }
    InfoFile& operator<<(const std::string& text)
    {
        current += text;
        return *this;
    }

    const std::string& currentText() const { return current; }

private:
    std::string current;
};

#endif
