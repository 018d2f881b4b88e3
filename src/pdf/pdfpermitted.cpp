/*
 * Classifies later changes to a signed PDF with the help of two fixed tables. kindOfRewrite turns
 * the set of differing keys of an object into a kind, and kindRow turns a kind into its lowest /P
 * and its Polish text. Both tables stay unchanged once built, so the functions share no mutable
 * state.
 */
#include "pdfpermitted.h"

#include <vector>

namespace pdfverify {

namespace {

// ISO 32000-1 12.8.2.2.2: /P 1 nothing but validation data and document
// time-stamps (PAdES LT and LTA), 2 also form filling and signing, 3 also
// annotations.
const KindRow kKinds[] = {
    {LaterKind::Unchanged, 0, false, "zapisany ponownie bez zmian"},
    {LaterKind::SignatureField, 2, true, "pole podpisu"},
    {LaterKind::SignatureValue, 2, false, "wartość podpisu"},
    {LaterKind::DocTimeStamp, 0, false, "znacznik czasu dokumentu"},
    {LaterKind::Dss, 0, false, "dane DSS"},
    {LaterKind::DocumentData, 0, false, "metadane dokumentu"},
    {LaterKind::FormUpdate, 2, true, "aktualizacja formularza"},
    {LaterKind::Annotation, 3, false, "adnotacja"},
    {LaterKind::FieldValue, 2, false, "wartość pola formularza"},
    {LaterKind::Changed, 4, false, "zmieniony po podpisaniu"},
};

const std::vector<EntryRow>& entryRows()
{
  // The order matters: the first matching row wins, so a wide Catalog row placed before a narrower
  // one would hide it.
  static const std::vector<EntryRow> rows = {
      {Holder::Catalog, {"/DSS", "/Extensions"}, LaterKind::Dss},
      {Holder::Catalog, {"/DSS", "/Extensions", "/Metadata"}, LaterKind::DocumentData},
      {Holder::Catalog, {"/AcroForm", "/DSS", "/Extensions", "/Metadata"}, LaterKind::FormUpdate},
      {Holder::Information, {"/CreationDate", "/ModDate", "/Producer"}, LaterKind::DocumentData},
      {Holder::Form, {"/DR", "/Fields", "/NeedAppearances", "/SigFlags"}, LaterKind::FormUpdate},
      {Holder::Page, {"/Annots"}, LaterKind::FormUpdate},
      {Holder::ValueField, {"/AP", "/AS", "/V"}, LaterKind::FieldValue},
  };
  return rows;
}

}  // namespace

const KindRow& kindRow(LaterKind kind)
{
  for (const KindRow& row : kKinds)
    if (row.kind == kind)
      return row;
  // A kind without a row gets the last one, so Changed must stay last in kKinds.
  return kKinds[sizeof kKinds / sizeof kKinds[0] - 1];
}

LaterKind kindOfRewrite(Holder holder, const std::set<std::string>& differing)
{
  for (const EntryRow& row : entryRows()) {
    if (row.holder != holder)
      continue;
    bool covered = true;
    // For {"/DSS", "/Metadata"} on the Catalog the first row fails on /Metadata and the second
    // gives DocumentData. An empty set is covered by the holder's first row.
    for (const std::string& key : differing)
      covered = covered && row.keys.count(key) != 0;
    if (covered)
      return row.kind;
  }
  return LaterKind::Changed;
}

std::set<std::string> rewritableKeys(Holder holder)
{
  std::set<std::string> keys;
  for (const EntryRow& row : entryRows())
    if (row.holder == holder)
      keys.insert(row.keys.begin(), row.keys.end());
  return keys;
}

}  // namespace pdfverify
