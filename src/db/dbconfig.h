#pragma once
// The database a signing profile uses: its type and the type's attributes. One
// connection factory per known type; the current one makes the connections.
#include <cctype>
#include <list>
#include <memory>
#include <string>

#include "EnDb_Exception.h"
#include "libut/zudavaruvo/Http_Client.h"  // throwNoCfgParamException

// Reads and writes named string values of a configuration node.
class RwCfgStrValue {
public:
  virtual ~RwCfgStrValue() = default;
  // False, leaving `value` as it was, when the node holds no such value.
  virtual bool readCfgStrValue(const char* name, std::string& value) = 0;
  virtual void writeCfgStrValue(const char* name, const std::string& value) = 0;
};

namespace dbcfg {

// Lower-cased with the C library's table.
inline std::string lower(const char* text)
{
  std::string out(text ? text : "");
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

[[noreturn]] inline void throwNoSuchAttr(const char* name)
{
  throw EnDb_Exception(std::string("Parametr: ") + (name ? name : "") + "nie istnieje");
}

}  // namespace dbcfg

// Factory of the connections of one database type.
template <class DbBaseT>
class DbConnFactoryIfs {
public:
  virtual ~DbConnFactoryIfs() = default;
  // Clears the type's attributes, then reads them through the reader.
  virtual void loadCfg(RwCfgStrValue& reader) = 0;
  virtual void saveCfg(RwCfgStrValue& writer) const = 0;
  // Attribute names are compared without case; an unknown one throws
  // EnDb_Exception "Parametr: <name>nie istnieje".
  virtual void getAttr(const char* name, std::string& value) const = 0;
  virtual void setAttr(const char* name, const char* value) = 0;
  // A new connection, owned by the caller.
  virtual DbBaseT* getConnection() const = 0;
  virtual const char* getDbType() const = 0;
  // Throws when the attributes are not enough to connect.
  virtual void checkCfg() = 0;
  // A new factory of the same type, owned by the caller.
  virtual DbConnFactoryIfs* getCopy() = 0;
};

// Factory of a single-attribute type: the attribute `Name` holds the text the
// connection is made with.
template <class DbBaseT>
class DbOneAttrFactory : public DbConnFactoryIfs<DbBaseT> {
public:
  void loadCfg(RwCfgStrValue& reader) override
  {
    m_value.clear();
    reader.readCfgStrValue(attrName(), m_value);
  }
  void saveCfg(RwCfgStrValue& writer) const override { writer.writeCfgStrValue(attrName(), m_value); }
  void getAttr(const char* name, std::string& value) const override
  {
    if (dbcfg::lower(name) != attrName())
      dbcfg::throwNoSuchAttr(name);
    value = m_value;
  }
  void setAttr(const char* name, const char* value) override
  {
    if (dbcfg::lower(name) != attrName())
      dbcfg::throwNoSuchAttr(name);
    m_value = value ? value : "";
  }

protected:
  virtual const char* attrName() const = 0;
  std::string m_value;
};

// Files in a directory: the attribute "db" names it.
template <class DbBaseT, class DbMrvT>
class MrvConnFactory : public DbOneAttrFactory<DbBaseT> {
public:
  DbBaseT* getConnection() const override
  {
    auto conn = std::make_unique<DbMrvT>();
    conn->connect(this->m_value.c_str());
    return conn.release();
  }
  const char* getDbType() const override { return "morvelan"; }
  void checkCfg() override
  {
    if (this->m_value.empty())
      throwNoCfgParamException("db");
  }
  // The copy keeps the directory.
  DbConnFactoryIfs<DbBaseT>* getCopy() override
  {
    auto* copy = new MrvConnFactory;
    copy->m_value = this->m_value;
    return copy;
  }

protected:
  const char* attrName() const override { return "db"; }
};

// Process memory: the attribute "dbname" names the shared memory database.
template <class DbBaseT, class DbMemT>
class MemConnFactory : public DbOneAttrFactory<DbBaseT> {
public:
  DbBaseT* getConnection() const override
  {
    auto conn = std::make_unique<DbMemT>();
    conn->connect(this->m_value.c_str());
    return conn.release();
  }
  const char* getDbType() const override { return "w pamieci"; }
  void checkCfg() override {}
  // The copy starts without a name.
  DbConnFactoryIfs<DbBaseT>* getCopy() override { return new MemConnFactory; }

protected:
  const char* attrName() const override { return "dbname"; }
};

// No database: no attributes.
template <class DbBaseT, class DbNoneT>
class NoneConnFactory : public DbConnFactoryIfs<DbBaseT> {
public:
  void loadCfg(RwCfgStrValue&) override {}
  void saveCfg(RwCfgStrValue&) const override {}
  void getAttr(const char* name, std::string&) const override { dbcfg::throwNoSuchAttr(name); }
  void setAttr(const char* name, const char*) override { dbcfg::throwNoSuchAttr(name); }
  DbBaseT* getConnection() const override { return new DbNoneT; }
  const char* getDbType() const override { return "brak"; }
  void checkCfg() override {}
  DbConnFactoryIfs<DbBaseT>* getCopy() override { return new NoneConnFactory; }
};

// The factories of the known types, the current one and the default type.
template <class DbBaseT>
class DbCfgMgr {
public:
  using Factory = DbConnFactoryIfs<DbBaseT>;

  explicit DbCfgMgr(const char* defaultType = "") : m_defaultType(defaultType ? defaultType : "") {}
  virtual ~DbCfgMgr() = default;

  // The copy has copies of the source's prototypes (getCopy) and the source's
  // current type selected among them.
  DbCfgMgr(const DbCfgMgr& other) : m_defaultType(other.m_defaultType) { copyFrom(other); }
  DbCfgMgr& operator=(const DbCfgMgr& other)
  {
    if (this != &other) {
      m_defaultType = other.m_defaultType;
      copyFrom(other);
    }
    return *this;
  }

  // Takes ownership of a prototype; the list keeps the order of addition.
  void addPrototype(Factory* factory) { m_prototypes.emplace_back(factory); }

  // "dbtype" selects the factory of that type (names compared without case;
  // an unknown name leaves none selected and throws EnDb_Exception). Any other
  // name sets that attribute of the current factory, selecting the default type
  // first when none is current.
  void setAttr(const char* name, const char* value)
  {
    if (dbcfg::lower(name) == "dbtype") {
      selectType(dbcfg::lower(value));
      return;
    }
    if (!m_current) {
      if (m_defaultType.empty())
        throwNoCfgParamException("dbtype");
      selectType(dbcfg::lower(m_defaultType.c_str()));
    }
    m_current->setAttr(name, value);
  }

  Factory* getCurrentFactory() const { return m_current; }
  const std::string& getDefaultType() const { return m_defaultType; }
  void setDefaultType(const char* type) { m_defaultType = type ? type : ""; }

  // Reads the type ("dbtype", else the default type) and the current factory's
  // attributes through the reader of a profile's node.
  void loadCfg(RwCfgStrValue& reader)
  {
    std::string type;
    reader.readCfgStrValue("dbtype", type);
    if (type.empty())
      type = m_defaultType;
    if (type.empty())
      throwNoCfgParamException("dbtype");
    setAttr("dbtype", type.c_str());
    m_current->loadCfg(reader);
  }
  // Writes the current type under "dbtype" and the current factory's attributes.
  void saveCfg(RwCfgStrValue& writer) const
  {
    if (!m_current)
      throwNoCfgParamException("dbtype");
    writer.writeCfgStrValue("dbtype", m_current->getDbType());
    m_current->saveCfg(writer);
  }

  // A new connection of the current type, owned by the caller; throws when no
  // type is selected or its attributes are not enough.
  DbBaseT* getConnection() const
  {
    if (!m_current)
      throwNoCfgParamException("dbtype");
    m_current->checkCfg();
    return m_current->getConnection();
  }

private:
  void selectType(const std::string& type)
  {
    if (m_current && dbcfg::lower(m_current->getDbType()) == type)
      return;
    m_current = nullptr;
    std::string allowed;
    for (const auto& proto : m_prototypes) {
      if (dbcfg::lower(proto->getDbType()) == type) {
        m_current = proto.get();
        return;
      }
      allowed += ' ';
      allowed += proto->getDbType();
    }
    throw EnDb_Exception("Niepoprawna wartosc parametru konfiguracyjnego: dbType. Dopuszczalne wartosci to: " +
                         allowed);
  }

  void copyFrom(const DbCfgMgr& other)
  {
    m_current = nullptr;
    std::list<std::unique_ptr<Factory>> copies;
    for (const auto& proto : other.m_prototypes)
      copies.emplace_back(proto->getCopy());
    m_prototypes.swap(copies);
    if (other.m_current)
      selectType(dbcfg::lower(other.m_current->getDbType()));
  }

  std::list<std::unique_ptr<Factory>> m_prototypes;
  Factory* m_current = nullptr;  // one of m_prototypes, or none
  std::string m_defaultType;
};

class DbBase;

// The database configuration of a profile: the file, empty and memory types,
// "morvelan" by default and current, with an empty directory.
class DbConfig : public DbCfgMgr<DbBase> {
public:
  DbConfig();
};
