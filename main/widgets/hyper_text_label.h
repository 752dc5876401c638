#pragma once

#include <QLabel>
#include <QString>

#include <functional>

class QWidget;

// A one-line notice followed by one link drawn in blue. Pointing at the link shows the hand
// cursor; clicking it opens the link's target. The label takes no keyboard focus and is as large
// as its text.
class HyperTextLabel : public QLabel {
  Q_OBJECT

 public:
  using UrlOpener = std::function<void(const QString& target)>;

  explicit HyperTextLabel(QWidget* parent = nullptr);

  // Caption: the notice, a space, then the link. Both texts are shown literally.
  void SetNoticeAndLink(const QString& notice, const QString& link_text, const QString& target);
  // What opens a clicked target; by default the desktop's handler for it (the web browser).
  void SetUrlOpener(UrlOpener opener);

 private:
  static void OpenWithDesktop(const QString& target);
  void OpenLink(const QString& target) const;

  UrlOpener opener_ = OpenWithDesktop;
};
