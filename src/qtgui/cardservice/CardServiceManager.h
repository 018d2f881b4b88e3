#pragma once
// One request to the certification authority's card service. This form only
// checks that the settings name the service: a request itself cannot be made
// yet, and each reports that as the service's failure.
#include <QCoreApplication>
#include <QString>

class CardServiceManager {
  Q_DECLARE_TR_FUNCTIONS(CardServiceManager)

public:
  // Throws std::runtime_error when the settings name no card service.
  CardServiceManager();

  // Whether the service holds an administrator PIN for the card.
  bool checkAdminPinAvailable(QString idPrimeLib, QString serialNumber);
  // Authenticates the user with the signing PIN of the named token (GUI
  // thread).
  bool authentication(QString idPrimeLib, QString tokenName);
  // The card's administrator PIN from the service.
  QString getAdminPinFromServer(QString serialNumber);
  QString getAdminPin(QString idPrimeLib, QString tokenName, QString serialNumber);

private:
  // Every request fails the same way until the service client exists.
  [[noreturn]] static void refuse();
};
