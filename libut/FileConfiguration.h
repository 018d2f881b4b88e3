// Read-only key/value configuration from an INI file.
#ifndef LIBUT_FILECONFIGURATION_H
#define LIBUT_FILECONFIGURATION_H

#include <memory>
#include <string>
#include <vector>

class INIReader;

// Section and key names are NUL-terminated and never null; the unnamed section
// (keys before the first header) is "". Names match without regard to case. A
// getter answers true when it found a usable value, else false with the output
// untouched.
class IConfiguration {
public:
    virtual ~IConfiguration() = default;
    virtual bool getValue(const char* section, const char* key, long& value) const = 0;
    virtual bool getValue(const char* section, const char* key, bool& value) const = 0;
    virtual bool getValue(const char* section, const char* key, std::string& value) const = 0;
    virtual bool getValues(const char* section, const char* key, std::vector<std::string>& values) const = 0;
    // A new array, released with freeValue.
    virtual bool getValue(const char* section, const char* key, char*& value) const = 0;
    virtual void freeValue(char* value) const = 0;
    // A new null-terminated array of new texts, released with freeValues.
    virtual bool getValues(const char* section, const char* key, char**& values) const = 0;
    virtual void freeValues(char** values) const = 0;
};

class FileConfiguration : public IConfiguration {
public:
    FileConfiguration();
    ~FileConfiguration() override;
    FileConfiguration(const FileConfiguration&) = delete;
    FileConfiguration& operator=(const FileConfiguration&) = delete;

    // Replaces the values with those of the file. True only when the file was
    // opened and parsed without error; after a syntax error the lines that parsed
    // stay readable.
    bool parseConfFile(const std::string& path);

    // Trimmed text; a repeated key gives its values joined by line feeds.
    bool getValue(const char* section, const char* key, std::string& value) const override;
    // "true"/"yes"/"on"/"1" and "false"/"no"/"off"/"0", any case.
    bool getValue(const char* section, const char* key, bool& value) const override;
    // strtol in base 0; at least one character must be consumed.
    bool getValue(const char* section, const char* key, long& value) const override;
    // Appends every value of a repeated key, trimmed, in file order.
    bool getValues(const char* section, const char* key, std::vector<std::string>& values) const override;
    bool getValue(const char* section, const char* key, char*& value) const override;
    void freeValue(char* value) const override;
    bool getValues(const char* section, const char* key, char**& values) const override;
    void freeValues(char** values) const override;

private:
    bool lookup(const char* section, const char* key, std::string& raw) const;

    std::unique_ptr<INIReader> m_reader;
};

#endif
