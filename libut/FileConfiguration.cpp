#include "FileConfiguration.h"

#include <INIReader.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "StrUtils.h"

FileConfiguration::FileConfiguration() = default;

FileConfiguration::~FileConfiguration() = default;

bool FileConfiguration::parseConfFile(const std::string& path)
{
    m_reader.reset();
    m_reader = std::make_unique<INIReader>(path);
    return m_reader->ParseError() == 0;
}

bool FileConfiguration::lookup(const char* section, const char* key, std::string& raw) const
{
    if (!m_reader || section == nullptr || key == nullptr)
        return false;
    if (!m_reader->HasValue(section, key))
        return false;
    raw = m_reader->Get(section, key, std::string());
    return true;
}

bool FileConfiguration::getValue(const char* section, const char* key, std::string& value) const
{
    std::string raw;
    if (!lookup(section, key, raw))
        return false;
    ZUDAVARUVO::trimStr(raw);
    value = raw;
    return true;
}

bool FileConfiguration::getValue(const char* section, const char* key, bool& value) const
{
    std::string raw;
    if (!lookup(section, key, raw))
        return false;
    ZUDAVARUVO::toLower(raw);
    if (raw == "true" || raw == "yes" || raw == "on" || raw == "1") {
        value = true;
        return true;
    }
    if (raw == "false" || raw == "no" || raw == "off" || raw == "0") {
        value = false;
        return true;
    }
    return false;
}

bool FileConfiguration::getValue(const char* section, const char* key, long& value) const
{
    std::string raw;
    if (!lookup(section, key, raw))
        return false;
    const char* begin = raw.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 0);
    if (end == begin)
        return false;
    value = parsed;
    return true;
}

bool FileConfiguration::getValues(const char* section, const char* key, std::vector<std::string>& values) const
{
    std::string raw;
    if (!lookup(section, key, raw))
        return false;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string::npos)
            end = raw.size();
        values.push_back(ZUDAVARUVO::trimmedString(raw.substr(start, end - start)));
        start = end + 1;
    }
    return true;
}

bool FileConfiguration::getValue(const char* section, const char* key, char*& value) const
{
    std::string text;
    const IConfiguration& self = *this;
    if (!self.getValue(section, key, text) || text.empty())
        return false;
    char* copy = new char[text.size() + 1]();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    value = copy;
    return true;
}

void FileConfiguration::freeValue(char* value) const
{
    delete[] value;
}

bool FileConfiguration::getValues(const char* section, const char* key, char**& values) const
{
    std::vector<std::string> items;
    const IConfiguration& self = *this;
    if (!self.getValues(section, key, items) || items.empty())
        return false;
    char** list = new char*[items.size() + 1]();
    for (std::size_t i = 0; i < items.size(); ++i) {
        list[i] = new char[items[i].size() + 1]();
        std::memcpy(list[i], items[i].c_str(), items[i].size() + 1);
    }
    list[items.size()] = nullptr;
    values = list;
    return true;
}

void FileConfiguration::freeValues(char** values) const
{
    if (values == nullptr)
        return;
    for (char** p = values; *p != nullptr; ++p)
        delete[] *p;
    delete[] values;
}
