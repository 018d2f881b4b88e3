// ASNchoice: the base of every CHOICE type. The derived type holds one member
// per alternative and lists them; the choice points to the one present. A tagged
// CHOICE is explicitly tagged, with its own `tag` as the outer identifier.
#ifndef LIBASN_ASNCHOICE_H
#define LIBASN_ASNCHOICE_H

#include <functional>

#include "asnbase.h"

class ASNchoice : public ASNobject {
public:
    explicit ASNchoice(unsigned char tag);
    ~ASNchoice() override;

    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long write(GenericFile* file) const override;
    void computeDigest(LvHash* hash) const override;
    using ASNobject::computeDigest;
    long getLength() const override;
    int readAny(const ASNany* any) override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override;
    void digestOfBody(LvHash* hash) const override;
    long doReadHeader(GenericFile* in, long* len) override;

    // Null-terminated list of the alternatives, in the order of the definition.
    virtual ASNobject** getAllowedList() const = 0;
    virtual void copyFrom(const ASNchoice& other);

    ASNobject* getChosen() const { return m_chosenObject; }
    void setChosen(ASNobject* p);
    void setChosen(unsigned char tag);
    void setChosenIndex(int i);
    int getChosenIndex() const;
    int getChosenTag() const;
    void copyFlags(ASNobject* p);
    bool tagMatches(char tag, const ASNobject& a) const;
    ASNobject* findCandidate(ASNobject** list, std::function<bool(const ASNobject*)> pred) const;
    ASNobject* findChosenByTag(char tag, ASNobject** list) const;
    ASNobject* findChosenByReadingAll(GenericFile& file, ASNobject** list, long maxLen,
                                      unsigned char readFlags, long* result);

    ASNchoice& operator=(const ASNchoice& other);
    bool operator==(const ASNchoice& other) const;
    bool operator!=(const ASNchoice& other) const { return !(*this == other); }

protected:
    ASNobject* m_chosenObject;

private:
    ASNobject** checkedList() const;
    long readChoice(GenericFile* file, long maxLen, unsigned char readFlags);
};

#endif
