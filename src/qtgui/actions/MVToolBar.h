#pragma once
// The tool bar of the file list of the action dialogs and wizard pages. Its
// buttons come from an ordered list of types; each is an action that
// re-emits one signal of the bar, and the owner reaches single buttons
// through their type.
#include <QList>
#include <QMap>
#include <QToolBar>

class QAction;

class MVToolBar : public QToolBar {
  Q_OBJECT
public:
  // Any int may arrive (lists built from stored values): values without a
  // button are skipped, never undefined.
  enum ToolButtonType : int {
    NoButton = 0,  // creates nothing
    Separator = 1,
    AddFiles = 2,
    AddFolder = 3,
    RemoveFile = 4,
    RemoveAll = 5,
    AddAttachments = 6,
    Help = 7,
    DocumentView = 8,
    SignatureAttributesView = 9,
    CertificateView = 10,
    ConvertToLong = 11,
    RaportView = 12,
    SummaryRaportView = 13,
    OpenDirectory = 14,
    ViewPdfRaport = 15
  };

  explicit MVToolBar(QWidget* parent = nullptr);

  // A new bar for `parent` (which owns it) with the buttons of `types`; the
  // caller places it.
  static MVToolBar* buildToolbar(QWidget* parent, const QList<ToolButtonType>& types);

  // Starts from an empty bar and adds the buttons of `types` in order; states
  // set on earlier buttons are lost. Returns true.
  bool createToolButtons(const QList<ToolButtonType>& types);
  // Adds the button of one type; a second one of a type takes over the
  // type's entry. Values without a button add nothing. Returns true.
  bool createToolButton(ToolButtonType type);

  // The recorded action of a type; a type without one is ignored (setters)
  // or reads false (getters).
  void setToolButtonVisible(ToolButtonType type, bool visible);
  void setToolButtonEnabled(ToolButtonType type, bool enabled);
  bool toolButtonVisible(ToolButtonType type) const;
  bool toolButtonEnabled(ToolButtonType type) const;

Q_SIGNALS:
  void signalRemoveAll();
  void signalAddFolder();
  void signalAddFiles();
  void signalRemoveFile();
  void signalAddAttachments();
  void signalDocumentView();
  void signalRaportView();
  void signalCertificateView();
  void signalSignatureAttributesView();
  void signalConvertToLong();
  void signalOpenDirectory();
  void signalViewPdfRaport();

public Q_SLOTS:
  // Opens the user guide in the GUI language.
  void helpSlot();

private:
  QMap<ToolButtonType, QAction*> toolButtons;
};
