#pragma once
// A large push button of the main window's panel that paints its picture
// above its text; the picture moves a little under the pointer.
#include <QPixmap>
#include <QPushButton>
#include <QString>

class MenuCustomButton : public QPushButton {
  Q_OBJECT
public:
  explicit MenuCustomButton(QWidget* parent = nullptr);

  // Loads the picture at `path` scaled (smoothly, aspect kept) so that its
  // shorter side is 64 pixels. A picture that cannot be read leaves an empty
  // image, so nothing is drawn.
  void custom_setImage(QString path);

  const QPixmap& image() const { return image_; }
  bool imageSet() const { return imageSet_; }
  bool hovered() const { return hovered_; }

protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap image_;
  bool imageSet_ = false;
  bool hovered_ = false;
};
