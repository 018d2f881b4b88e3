#include "cardservice/CardServiceManager.h"

#include <stdexcept>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"

CardServiceManager::CardServiceManager()
{
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->GuiCardHost.empty())
    throw std::runtime_error(tr("Konfiguracja: Brak zdefiniowanego adresu serwera.").toStdString());
}

void CardServiceManager::refuse()
{
  throw std::runtime_error(tr("Nie udało się pobrać z serwera PUK'u do karty.").toStdString());
}

bool CardServiceManager::checkAdminPinAvailable(QString, QString)
{
  refuse();
}

bool CardServiceManager::authentication(QString, QString)
{
  refuse();
}

QString CardServiceManager::getAdminPinFromServer(QString)
{
  refuse();
}

QString CardServiceManager::getAdminPin(QString, QString, QString)
{
  refuse();
}
