#include "mainwindow/MorvelanMainGBox.h"

MorvelanMainGBox::MorvelanMainGBox(QWidget* parent) : QGroupBox(parent) {}

MorvelanMainGBox::~MorvelanMainGBox() = default;

void MorvelanMainGBox::setApp(QObject* application)
{
  app = application;
}

void MorvelanMainGBox::showView(int) {}
