// The build's fixed texts: copyright line, product name, version, build identifier.
#ifndef MISC_COPYRIGH_H
#define MISC_COPYRIGH_H

class Copyright {
public:
    Copyright() = default;
    // Entries 0 (copyright line), 1 (product name), 4 (version) and 5 (build
    // identifier); the text lives as long as the process. Any other index raises
    // ZirizException.
    const char* operator[](int index) const;
};

#endif
