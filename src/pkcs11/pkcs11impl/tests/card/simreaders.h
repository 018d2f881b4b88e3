// The card manager on a reader back end of the test's own, and back.
#pragma once

#include <string>

#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace simreaders {

// Attach(): the manager released with its reader lists emptied, its PKCS#15
// configuration flags set to `flags`, PC/SC replaced by the subsystem `name`
// (the test's reader list and reader maker) and the card factory set; false
// when the subsystem cannot be added. Detach() puts the manager back.
class ManagerOnSimReaders {
public:
  bool Attach(const char* name, SCGetReaderListFn list, SCCreateReaderFn create, SCCardFactory factory,
              unsigned flags)
  {
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.ClearAllowedReaderList();
    m.CleanReaderOptions();
    savedFlags_ = m.GetPkcs15ConfigFlags();
    m.SetAllPkcs15ConfigFlags(flags);
    SCReader::SetDriverSubsystemList(nullptr);
    SCReader::DeleteDriverSubsystem("PC/SC");
    name_ = name;
    if (!SCReader::AddExternalDriverSubsystem(name, list, create, nullptr))
      return false;
    SCReader::SetCardFactory(factory);
    return true;
  }
  void Detach()
  {
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetAllPkcs15ConfigFlags(savedFlags_);
    m.ClearAllowedReaderList();
    m.CleanReaderOptions();
    if (!name_.empty())
      SCReader::DeleteDriverSubsystem(name_.c_str());
    SCReader::SetCardFactory(nullptr);
    SCReader::SetDriverSubsystemList(nullptr);
  }

private:
  unsigned savedFlags_ = 0;
  std::string name_;
};

}  // namespace simreaders
