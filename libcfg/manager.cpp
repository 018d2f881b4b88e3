/*
 * Merges settings from an ordered list of sources into one model, made of a main section and named
 * sections, and writes changed options back to the sources. Options, sections and sources are set
 * up first; ReadConfig then runs through the sources in list order, so a later source normally
 * overrides an earlier one, and checks mandatory options at the end. SaveConfig offers each
 * changed option to the sources until one takes it, then flushes those that took something.
 * m_index maps names to entries of m_sections, so the two must change together. A null section
 * name stands for the main section throughout.
 */
#include "manager.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cfgfile.h"
#include "wipestr.h"

namespace {

const char* nz(const char* s) { return s ? s : ""; }

}  // namespace

CfgManager::CfgManager() : TypedPointerList<CfgBase>(true) {}

CfgManager::~CfgManager()
{
  Clean();
  m_index.clear();
}

// Falls back to the original text when there is no translator or it returns null, so the result is
// null only for null input.
const char* CfgManager::Translate(const char* text, const char* context)
{
  if (!text) return text;
  CfgTranslator* translator = GetTranslator();
  if (!translator) return text;
  const char* out = translator->Translate(text, context ? context : "manager");
  return out ? out : text;
}

bool CfgManager::InitializeOptions() { return true; }

// The default configuration paths are built from these names, so set them before calling the
// CreateDefault methods. Null is stored as empty text.
bool CfgManager::SetApplicationParams(const char* application, const char* vendor)
{
  try {
    m_application = nz(application);
    m_vendor = nz(vendor);
  } catch (...) {
    return false;
  }
  return true;
}

// ---- sources ------------------------------------------------------------------

CfgBase* CfgManager::CreateNewObject(int kind)
{
  // Null means either an unknown kind or, through nothrow, a lack of memory; addNew treats both
  // alike.
  switch (kind) {
  case KindFile:
    return new (std::nothrow) CfgFile();
  case KindRegistry:
    return new (std::nothrow) CfgRegistry();
  case KindIniFile:
  case KindIniFileAlt:
    return new (std::nothrow) CfgIniFile(false);
  default:
    return nullptr;
  }
}

CfgBase* CfgManager::addNew(int kind, const char* text, bool head)
{
  CfgBase* source = CreateNewObject(kind);
  if (!source) return nullptr;
  // Until the list has accepted the source, this method owns it, so both failure paths delete it.
  // With null text the source joins the list without being initialized.
  if (text && !source->InitializeConfig(text)) {
    delete source;
    return nullptr;
  }
  try {
    if (head)
      AddHead(source);
    else
      AddTail(source);
  } catch (...) {
    delete source;
    return nullptr;
  }
  // Gives a source added after SetTranslator the same translator as the earlier ones.
  source->SetTranslator(m_translator);
  return source;
}

CfgBase* CfgManager::AddNewHead(int kind, const char* text) { return addNew(kind, text, true); }
CfgBase* CfgManager::AddNewTail(int kind, const char* text) { return addNew(kind, text, false); }

bool CfgManager::HasSource(const CfgBase* source) const
{
  return source && Find(const_cast<CfgBase*>(source)) != nullptr;
}

bool CfgManager::GetUserProfilePath(std::string& out)
{
  const char* home = std::getenv("HOME");
  if (!home || !*home) return false;
  out = home;
  return true;
}

CfgBase* CfgManager::addDefaultFile(const std::string& path, bool admin)
{
  CfgBase* source = AddNewTail(KindFile, path.c_str());
  if (!source) return nullptr;
  // The cast relies on CreateNewObject returning a CfgFile for KindFile.
  CfgFile* file = static_cast<CfgFile*>(source);
  file->SetParseFlag(false, CfgFile::OptionCaseSensitive | CfgFile::SectionCaseSensitive);
  // Without the admin mark, readOption skips this file for AdminOnly options.
  file->SetSourceFlag(admin, CfgBase::AdminSource);
  return source;
}

bool CfgManager::CreateDefaultUserConfig()
{
  std::string home;
  if (!GetUserProfilePath(home)) return false;
  // With HOME=/home/u, vendor "acme" and application "tool" this gives /home/u/.acme/tool.conf;
  // without a vendor it gives /home/u/.tool.conf.
  std::string path = home + "/.";
  if (!m_vendor.empty()) path += m_vendor + "/";
  path += m_application + ".conf";
  return addDefaultFile(path, false) != nullptr;
}

bool CfgManager::CreateDefaultGlobalConfig()
{
  std::string path = "/etc/";
  if (!m_vendor.empty()) path += m_vendor + "/";
  path += m_application + ".conf";
  return addDefaultFile(path, true) != nullptr;
}

bool CfgManager::CreateDefaultConfig(bool withGlobal)
{
  // The global file is added first and therefore read first, so the user file can override its
  // values, except for options marked AdminOnly or ReadOnce.
  if (withGlobal && !CreateDefaultGlobalConfig()) return false;
  return CreateDefaultUserConfig();
}

void CfgManager::AppendFmtError(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text;
  CfgBase::AssignFmtArgPtr(text, format, args);
  va_end(args);
  // Messages accumulate over calls. SaveConfig empties the text when it starts, while ReadConfig
  // adds to what is there.
  m_lastError += text;
}

// ---- registered sections ------------------------------------------------------

CfgSection* CfgManager::registerSection(const std::string& name)
{
  CfgSection* section = m_sections.AddSection(name.c_str(), false);
  if (!section) return nullptr;
  try {
    // emplace leaves an existing entry alone, so among sections of the same name the first one
    // registered stays the one that lookups find. If it throws, the new section is removed again
    // to keep list and index in step.
    m_index.emplace(name, section);
  } catch (...) {
    m_sections.Delete(section);
    return nullptr;
  }
  return section;
}

CfgSection* CfgManager::AddSection(const char* name) { return registerSection(nz(name)); }

CfgSection* CfgManager::FindSection(const char* name) const
{
  if (!name || !*name) return nullptr;
  auto it = m_index.find(name);
  return it == m_index.end() ? nullptr : it->second;
}

bool CfgManager::DelSection(const char* name)
{
  CfgSection* section = FindSection(name);
  if (!section) return false;
  // The index entry goes first so that it never points to a deleted section.
  m_index.erase(name);
  m_sections.Delete(section);
  // A later section of the same name becomes the one lookups find.
  for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
    CfgSection* s = CfgSectionList::GetNext(p);
    if (std::strcmp(s->GetName(), name) == 0) {
      m_index.emplace(name, s);
      break;
    }
  }
  return true;
}

CfgSection* CfgManager::GetNextSubsection(const char* parent, __ListPosition*& position, bool ignoreCase) const
{
  return m_sections.GetNextSubsection(position, parent, ignoreCase);
}

// Acts on every section with this name, not just the indexed one, and does nothing if the name is
// not registered. Set it before ReadConfig, which consults the flag.
void CfgManager::SetSectionEnumerateOptions(const char* section, bool on)
{
  if (!section) {
    m_main.SetSectionFlag(on, CfgSection::EnumOptions);
    return;
  }
  for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
    CfgSection* s = CfgSectionList::GetNext(p);
    if (std::strcmp(s->GetName(), section) == 0) s->SetSectionFlag(on, CfgSection::EnumOptions);
  }
}

void CfgManager::SetSectionEnumerateSections(const char* section, bool on)
{
  if (!section) {
    m_main.SetSectionFlag(on, CfgSection::EnumSubsections);
    return;
  }
  for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
    CfgSection* s = CfgSectionList::GetNext(p);
    if (std::strcmp(s->GetName(), section) == 0) s->SetSectionFlag(on, CfgSection::EnumSubsections);
  }
}

CfgSection* CfgManager::sectionOf(const char* section) const
{
  // The main section always exists, so only a named section can yield null. The cast is needed
  // because this const method hands out a mutable member.
  if (!section) return const_cast<CfgSection*>(&m_main);
  return FindSection(section);
}

// ---- options ------------------------------------------------------------------

CfgParamAndValue* CfgManager::AddOption(const char* name, const char* section, CfgValueType type, bool optional)
{
  CfgSection* s = sectionOf(section);
  // A named section that is not registered yet is created on the spot, so callers need not call
  // AddSection first.
  if (!s) s = AddSection(section);
  if (!s) return nullptr;
  return s->AddOption(name, type, optional);
}

CfgParamAndValue* CfgManager::FindOption(const char* name, const char* section) const
{
  const CfgSection* s = sectionOf(section);
  return s ? s->FindOption(name, true) : nullptr;
}

// On a hit the existing option is kept, but its type and optional flag are overwritten with the
// arguments.
CfgParamAndValue* CfgManager::AddOrGetOption(const char* name, const char* section, CfgValueType type,
                                             bool optional)
{
  if (CfgParamAndValue* option = FindOption(name, section)) {
    option->SetType(type);
    option->SetFlag(optional, CfgParamAndValue::Optional);
    return option;
  }
  return AddOption(name, section, type, optional);
}

bool CfgManager::DelOption(const char* name, const char* section)
{
  CfgSection* s = sectionOf(section);
  return s && s->DelOption(name, true);
}

// False covers a missing section, a missing option and a value the option cannot deliver. In the
// first two cases the output is left untouched; the other getters follow the same pattern.
bool CfgManager::GetOptionStringValue(const char* name, const char*& out, const char* section) const
{
  const CfgParamAndValue* option = FindOption(name, section);
  return option && option->GetStringValue(out);
}

bool CfgManager::GetOptionIntValue(const char* name, long& out, const char* section) const
{
  const CfgParamAndValue* option = FindOption(name, section);
  return option && option->GetLongValue(out);
}

bool CfgManager::GetOptionBoolValue(const char* name, bool& out, const char* section) const
{
  const CfgParamAndValue* option = FindOption(name, section);
  return option && option->GetBoolValue(out);
}

bool CfgManager::GetOptionBinaryValue(const char* name, const unsigned char*& data, unsigned& length,
                                      const char* section) const
{
  const CfgParamAndValue* option = FindOption(name, section);
  return option && option->GetBinaryValue(data, length);
}

// Creates the section and option when needed. The setters pass false for optional, so SaveConfig
// reports failure if no source accepts the value.
bool CfgManager::SetOptionStringValue(const char* name, const char* value, const char* section)
{
  CfgParamAndValue* option = AddOrGetOption(name, section, CfgString, false);
  return option && option->SetStringValue(value);
}

bool CfgManager::SetOptionIntValue(const char* name, long value, const char* section)
{
  CfgParamAndValue* option = AddOrGetOption(name, section, CfgString, false);
  return option && option->SetLongValue(value);
}

bool CfgManager::SetOptionBoolValue(const char* name, bool value, const char* section)
{
  CfgParamAndValue* option = AddOrGetOption(name, section, CfgString, false);
  return option && option->SetBoolValue(value);
}

bool CfgManager::SetOptionBinaryValue(const char* name, const unsigned char* data, unsigned length,
                                      const char* section)
{
  CfgParamAndValue* option = AddOrGetOption(name, section, CfgString, false);
  return option && option->SetBinaryValue(data, length);
}

bool CfgManager::DeleteOptionValue(const char* name, const char* section)
{
  CfgParamAndValue* option = FindOption(name, section);
  if (!option) return false;
  // Only the value goes; the option stays registered, unlike with DelOption.
  option->ClearValue();
  option->SetFlag(true, CfgParamAndValue::Modified);
  return true;
}

// ---- reading ------------------------------------------------------------------

bool CfgManager::readOption(CfgBase& source, const char* section, CfgParamAndValue& option)
{
  // Skipping an option is not an error, hence true: false would end the whole read.
  if (option.GetFlag(CfgParamAndValue::AdminOnly) && !source.GetSourceFlag(CfgBase::AdminSource)) return true;
  // The first source with a value wins for ReadOnce options, the last one otherwise. If two
  // sources hold 1 and then 2, a ReadOnce option ends as 1 and a plain one as 2.
  if (option.GetFlag(CfgParamAndValue::ReadOnce) && option.GetFlag(CfgParamAndValue::HasValue)) return true;
  // Tells a missing option from one that holds the default, such as 0 or false. When nothing is
  // found, the value from an earlier source stays.
  bool found = false;
  switch (option.GetType()) {
  case CfgString: {
    std::string text = source.ReadOptionString(section, option.GetName(), nullptr, &found);
    CfgWipeGuard wipeText(text);
    if (found) option.SetStringValue(text.c_str());
    break;
  }
  case CfgBoolean: {
    const bool value = source.ReadOptionBool(section, option.GetName(), false, &found);
    if (found) option.SetBoolValue(value);
    break;
  }
  case CfgInteger: {
    const long value = source.ReadOptionInt(section, option.GetName(), 0, &found);
    if (found) option.SetLongValue(value);
    break;
  }
  case CfgBinary: {
    std::string value = source.ReadOptionBinary(section, option.GetName(), &found);
    CfgWipeGuard wipeValue(value);
    // Passes pointer and size, so zero bytes inside the data are kept.
    if (found)
      option.SetBinaryValue(reinterpret_cast<const unsigned char*>(value.data()), static_cast<unsigned>(value.size()));
    break;
  }
  default:
    return false;
  }
  if (found) {
    // Done after the setters so that a value just read does not count as a change to save. The
    // recorded source is what SaveConfig uses for preferOrigin.
    option.SetFlag(false, CfgParamAndValue::Modified);
    option.SetConfig(&source);
  }
  return true;
}

bool CfgManager::ReadOneSection(CfgBase& source, const char* section) { return readSection(source, section, 0); }

bool CfgManager::readSection(CfgBase& source, const char* name, int depth)
{
  CfgSection* target = sectionOf(name);
  // A section nobody registered is taken in whole: its options and subsections are enumerated, and
  // its absence is tolerated.
  if (!target) {
    target = AddSection(name);
    if (!target) return false;
    target->SetSectionFlag(true, CfgSection::EnumOptions | CfgSection::EnumSubsections | CfgSection::OptionalSection);
  }
  const std::uint64_t flags = target->GetSectionFlags();
  const bool optional = (flags & CfgSection::OptionalSection) != 0;

  if (flags & CfgSection::EnumSubsections) {
    void* cursor = nullptr;
    std::string base;
    for (;;) {
      // Result 0 delivers a name, 1 ends the list, 2 is accepted only for an optional section, and
      // anything else fails the read.
      const int r = source.EnumSection(name, cursor, base);
      if (r == 1) break;
      if (r == 2) {
        if (optional) break;
        return false;
      }
      if (r != 0) return false;
      // Bounds the recursion. A section that is too deep is reported and skipped, and the loop
      // goes on with its siblings.
      if (depth + 1 >= kMaxSectionDepth) {
        AppendFmtError("Warning: Section '%s\\%s' is nested too deep and was ignored", nz(name), base.c_str());
        continue;
      }
      // Full names are joined with a backslash: "Slot" below "Readers" becomes "Readers\Slot",
      // while below the main section it stays "Slot".
      const std::string full = name && *name ? std::string(name) + "\\" + base : base;
      CfgSection* sub = FindSection(full.c_str());
      if (!sub) {
        // The counter runs across all sources and covers only sections found by enumeration. One
        // that is already registered is still read once the limit is reached.
        if (m_enumeratedSections >= kMaxEnumeratedSections) {
          AppendFmtError("Warning: Too many sections, section '%s' was ignored", full.c_str());
          continue;
        }
        sub = registerSection(full);
        if (!sub) return false;
        ++m_enumeratedSections;
      }
      // Passes the parent's enumeration rules down, also to a subsection that was registered
      // beforehand, so the whole subtree is read the same way.
      sub->SetSectionFlag(true, flags & (CfgSection::EnumOptions | CfgSection::EnumSubsections |
                                         CfgSection::OptionalSection | CfgSection::EnumNotSaved |
                                         CfgSection::EnumReadOnce));
      sub->SetConfig(&source);
      if (!readSection(source, full.c_str(), depth + 1)) return false;
    }
  }

  // Without option enumeration, only registered options are looked up by name; other entries in
  // the source are ignored.
  if (!(flags & CfgSection::EnumOptions)) {
    for (__ListPosition* p = target->GetHeadPosition(); p;) {
      CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
      if (!readOption(source, name, *option)) return false;
    }
    return true;
  }

  void* cursor = nullptr;
  std::string optionName;
  int count = 0;
  for (;;) {
    CfgValueType type = CfgString;
    const int r = source.EnumOption(name, cursor, optionName, type);
    if (r == 1) break;
    if (r == 2) return optional;
    if (r != 0) return false;
    CfgParamAndValue* option = target->FindOption(optionName.c_str(), true);
    if (!option) {
      // Counts only options new to the section, and starts afresh for each source and section.
      // Exactly kMaxEnumeratedOptions are added before the warnings begin.
      if (++count > kMaxEnumeratedOptions) {
        AppendFmtError("Warning: Too many options in section '%s', option '%s' was ignored", nz(name),
                       optionName.c_str());
        continue;
      }
      // Checked before the option is added, so that no option with a type readOption rejects
      // enters the model.
      if (type != CfgString && type != CfgInteger && type != CfgBoolean && type != CfgBinary) return false;
      option = target->AddOption(optionName.c_str(), type, false);
      if (!option) return false;
      option->SetFlag((flags & CfgSection::EnumNotSaved) != 0, CfgParamAndValue::NotSaved);
      // ReadOnce does not block the read below, because a new option has no value yet; it holds
      // off later sources.
      option->SetFlag((flags & CfgSection::EnumReadOnce) != 0, CfgParamAndValue::ReadOnce);
      option->SetFlag(optional, CfgParamAndValue::Optional);
    }
    if (!readOption(source, name, *option)) return false;
  }
  return true;
}

bool CfgManager::ReadConfig()
{
  for (__ListPosition* p = GetHeadPosition(); p;) {
    CfgBase* source = GetNext(p);
    // A source that fails to prepare does not end the run here. If a mandatory value is missing as
    // a result, CheckSection finds out.
    source->PrepareReading();
    if (!ReadOneSection(*source, nullptr)) return false;
    // Sections registered during this pass are appended and read in turn.
    for (__ListPosition* s = m_sections.GetHeadPosition(); s;) {
      CfgSection* section = CfgSectionList::GetNext(s);
      const std::string name = section->GetName();
      if (!ReadOneSection(*source, name.c_str())) return false;
    }
  }
  // Checked only after all sources are read, since any of them may supply a mandatory value.
  if (!CheckSection(nullptr)) return false;
  for (__ListPosition* s = m_sections.GetHeadPosition(); s;) {
    const std::string name = CfgSectionList::GetNext(s)->GetName();
    if (!CheckSection(name.c_str())) return false;
  }
  return true;
}

bool CfgManager::CheckSection(const char* name)
{
  const CfgSection* section = sectionOf(name);
  if (!section) {
    AppendFmtError(tr("Error: Cannot read mandatory section '%s'"), nz(name));
    return false;
  }
  for (__ListPosition* p = section->GetHeadPosition(); p;) {
    const CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
    if (option->GetFlag(CfgParamAndValue::Optional) || option->GetFlag(CfgParamAndValue::HasValue)) continue;
    // The translated text serves as the format string, so a translation must keep the %s fields in
    // number and order: section first, then option.
    if (name)
      AppendFmtError(tr("Error: [Section %s] Cannot read mandatory option '%s'"), name, option->GetName());
    else
      AppendFmtError(tr("Error: Cannot read mandatory option '%s'"), option->GetName());
    return false;
  }
  return true;
}

// ---- saving -------------------------------------------------------------------

bool CfgManager::writeOption(CfgBase& source, const char* section, const CfgParamAndValue& option)
{
  // False means that the option has no usable value or that the source refused it; SaveConfig then
  // tries the next source.
  switch (option.GetType()) {
  case CfgString: {
    const char* text = nullptr;
    return option.GetStringValue(text) && source.WriteOptionString(section, option.GetName(), text);
  }
  case CfgBoolean: {
    bool value = false;
    return option.GetBoolValue(value) && source.WriteOptionBool(section, option.GetName(), value);
  }
  case CfgInteger: {
    long value = 0;
    return option.GetLongValue(value) && source.WriteOptionInt(section, option.GetName(), value);
  }
  case CfgBinary: {
    const unsigned char* data = nullptr;
    unsigned length = 0;
    return option.GetBinaryValue(data, length) && source.WriteOptionBinary(section, option.GetName(), data, length);
  }
  default:
    return false;
  }
}

bool CfgManager::SaveConfig(bool fromLast, bool preferOrigin)
{
  // Old messages are dropped so that the error lists collected after Flush belong to this save.
  for (__ListPosition* p = GetHeadPosition(); p;) GetNext(p)->ClearErrorList();
  m_lastError.clear();
  bool result = true;
  TypedPointerList<CfgBase> written(false);

  auto saveSection = [&](const CfgSection& section, const char* name) {
    for (__ListPosition* p = section.GetHeadPosition(); p;) {
      const CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
      if (option->GetFlag(CfgParamAndValue::AdminOnly | CfgParamAndValue::NotSaved)) continue;
      const bool optional = option->GetFlag(CfgParamAndValue::Optional);
      if (!option->GetFlag(CfgParamAndValue::HasValue)) {
        // A missing mandatory value fails the save but does not stop it, so all such options are
        // reported in one run and the others are still written.
        if (!optional) {
          if (name)
            AppendFmtError(tr("Error: [Section %s]: Required option %s is not set on configuration write"), name,
                           option->GetName());
          else
            AppendFmtError(tr("Error: Required option %s is not set on configuration write"), option->GetName());
          result = false;
        }
        continue;
      }
      if (!option->GetFlag(CfgParamAndValue::Modified)) continue;
      CfgBase* taker = nullptr;
      for (__ListPosition* s = fromLast ? GetTailPosition() : GetHeadPosition(); s && !taker;) {
        CfgBase* candidate = fromLast ? GetPrev(s) : GetNext(s);
        CfgBase* origin = const_cast<CfgBase*>(option->GetConfig());
        // The origin gets the first try even when the walk starts elsewhere. With sources A and B,
        // fromLast set and origin A, A is tried before B. HasSource comes before the call because
        // the origin may have left the list since the read. When the candidate is the origin
        // itself, the second branch handles it.
        if (preferOrigin && origin && origin != candidate && HasSource(origin) && writeOption(*origin, name, *option))
          taker = origin;
        else if (writeOption(*candidate, name, *option))
          taker = candidate;
      }
      if (!taker) {
        // An optional option that no source accepts is dropped without failing the save.
        if (!optional) result = false;
        continue;
      }
      // Each source is listed once, however many options it took, and so is flushed once.
      if (!written.Find(taker)) written.AddTail(taker);
    }
  };

  saveSection(m_main, nullptr);
  for (__ListPosition* s = m_sections.GetHeadPosition(); s;) {
    const CfgSection* section = CfgSectionList::GetNext(s);
    saveSection(*section, section->GetName());
  }
  for (__ListPosition* p = written.GetHeadPosition(); p;) {
    CfgBase* source = written.GetNext(p);
    // Flushing waits until all options are handed out. A failure is recorded, but the remaining
    // sources are still flushed.
    if (!source->Flush()) {
      m_lastError += source->GetErrorList();
      result = false;
    }
  }
  return result;
}

void CfgManager::SetTranslator(CfgTranslator* translator, bool alsoSources)
{
  m_translator = translator;
  // Without alsoSources, existing sources keep their translator; only the manager and sources
  // added later use the new one.
  if (!alsoSources) return;
  for (__ListPosition* p = GetHeadPosition(); p;) GetNext(p)->SetTranslator(translator);
}
