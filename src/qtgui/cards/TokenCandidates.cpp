#include "cards/TokenCandidates.h"

#include <algorithm>

void filterTokenCandidates(QList<TokenDescription>& candidates, const TokenFilter& filter)
{
  auto drop = [&candidates](auto&& unwanted) {
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), unwanted), candidates.end());
  };
  if (!filter.anyActivationState)
    drop([&filter](const TokenDescription& t) { return t.notActivated != filter.notActivated; });
  if (!filter.includeTolvoTokens)
    drop([](const TokenDescription& t) { return t.model == QLatin1String("tolvo"); });
  if (filter.idPrimeSignatureOnly)
    drop([](const TokenDescription& t) {
      return t.libraryPath.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive) &&
             !t.label.contains(QLatin1String("Digital"), Qt::CaseInsensitive);
    });
  if (filter.activatorRule && filter.notActivated && candidates.size() == 3 &&
      candidates[0].serialNumber == candidates[1].serialNumber &&
      candidates[0].serialNumber == candidates[2].serialNumber && candidates[0].label == QLatin1String("KARVEN"))
    candidates.erase(candidates.begin() + 1, candidates.end());
}
