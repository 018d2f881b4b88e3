#pragma once
// The frame of the multi-step operations: a banner (action icon, title,
// maker's logo), a stack of pages, room for extra widgets and the action
// button box. It moves to the next page when a page reports its tasks
// finished and tells each page when it becomes current. GUI thread only.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QFrame;
class QGroupBox;
class QHBoxLayout;
class QHideEvent;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QtGuiSignDialogButtonBox;

// The abstract page of a wizard: two hooks the wizard calls.
class MorvelanAbstractActionWizardPage : public QWidget {
  Q_OBJECT
public:
  explicit MorvelanAbstractActionWizardPage(QWidget* parent = nullptr) : QWidget(parent) {}
  // Called when the page becomes current.
  virtual void initialize() {}
  // Called before the wizard leaves (or re-validates) the page.
  virtual bool validate() { return true; }
};

// The widgets of the wizard's frame, named as their object names.
struct Ui_MorvelanAbstractActionWizard {
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* logoWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* iconLabel = nullptr;
  QLabel* textLabel = nullptr;
  QLabel* logoLabel = nullptr;
  QFrame* line = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QVBoxLayout* dynamicLayout = nullptr;
  QGroupBox* verticalGroupBox = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QtGuiSignDialogButtonBox* buttonBox = nullptr;

  void setupUi(QDialog* wizard);
  void retranslateUi(QDialog* wizard);
};

class MorvelanAbstractActionWizard : public QDialog {
  Q_OBJECT
public:
  explicit MorvelanAbstractActionWizard(QWidget* parent = nullptr);
  ~MorvelanAbstractActionWizard() override;
  MorvelanAbstractActionWizard(const MorvelanAbstractActionWizard&) = delete;
  MorvelanAbstractActionWizard& operator=(const MorvelanAbstractActionWizard&) = delete;

  // The application object that opened the wizard (not owned, not used).
  void setApp(QObject* application) { app = application; }
  QObject* getApp() const { return app; }

  // False, the list unchanged; a verification wizard answers its files.
  virtual bool getVerifiedList(QStringList& list);
  // Nothing here; a concrete wizard hands the paths to its first page.
  virtual void addFileList(const QStringList& paths);

  QStackedWidget* pages() const;
  QtGuiSignDialogButtonBox* buttonBox() const;
  QVBoxLayout* dynamicLayout() const;
  QLabel* iconLabel() const;
  QLabel* textLabel() const;

public Q_SLOTS:
  void setActionTitle(QString actionName);
  // The image at `iconPath`, scaled to 42 x 42, as the banner's icon.
  void setActionIcon(QString iconPath);
  // Validates the current page, then makes the next one current and
  // initialises it; on the last page only the validation happens.
  void nextPage();
  // The first page is initialised when it becomes current (while the
  // concrete wizard adds it); other indexes are left to nextPage().
  void initializeWizard(int idx);
  virtual void setAccepted();
  virtual void setRejected();
  // Called after the page of `index` has become current.
  virtual void initializePage(int index);

protected:
  void hideEvent(QHideEvent* event) override;

  std::unique_ptr<Ui_MorvelanAbstractActionWizard> ui;
  QObject* app = nullptr;
};
