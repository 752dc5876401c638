#include "main/widgets/hyper_text_label.h"

#include <QDesktopServices>
#include <QSizePolicy>
#include <QUrl>

#include <utility>

namespace {

// Only what reads as an address (a scheme, or a mail address) is handed to the desktop.
bool IsOpenableTarget(const QString& target) {
  return target.contains(u"://") || target.contains(u"MAILTO:", Qt::CaseInsensitive);
}

}  // namespace

HyperTextLabel::HyperTextLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  // The link is for the mouse only: the label takes no keyboard focus.
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QLabel::linkActivated, this, &HyperTextLabel::OpenLink);
}

void HyperTextLabel::SetNoticeAndLink(const QString& notice, const QString& link_text,
                                      const QString& target) {
  // Blue goes into the markup itself: the rich-text parser takes link colours from the
  // application's palette, whatever this label's palette says.
  setText(QStringLiteral("%1 <a href=\"%2\" style=\"color:#0000ff\">%3</a>")
              .arg(notice.toHtmlEscaped(), target.toHtmlEscaped(), link_text.toHtmlEscaped()));
  adjustSize();
}

void HyperTextLabel::SetUrlOpener(UrlOpener opener) {
  opener_ = opener ? std::move(opener) : OpenWithDesktop;
}

void HyperTextLabel::OpenWithDesktop(const QString& target) {
  QDesktopServices::openUrl(QUrl(target));
}

void HyperTextLabel::OpenLink(const QString& target) const {
  if (IsOpenableTarget(target)) {
    opener_(target);
  }
}
