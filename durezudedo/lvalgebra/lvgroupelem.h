// LvGroupElem: the abstract base of the elements of the library's groups.
#ifndef LVALGEBRA_LVGROUPELEM_H
#define LVALGEBRA_LVGROUPELEM_H

class LvGroup;

class LvGroupElem {
public:
    LvGroupElem() : group(nullptr) {}
    LvGroupElem(const LvGroupElem&) = default;
    LvGroupElem& operator=(const LvGroupElem&) = default;
    virtual ~LvGroupElem() { group = nullptr; }
    virtual void setGroup(const LvGroup* g) { group = g; }
    virtual const LvGroup* getGroup() const { return group; }
    // Announces that the element will be the base of many multiples.
    virtual void asGenerator() = 0;

protected:
    const LvGroup* group;  // not owned
};

#endif
