/*
 * Marks access keys in menu captions. The menu bar's actions are walked recursively, and each
 * level's captions go through WithAccessKeys as one list, so keys are unique among siblings but
 * may repeat in another menu.
 */
#include "main/widgets/access_keys.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QString>

namespace {

const QString kSeparator = QStringLiteral("-");

bool CanBeAccessKey(QChar character) {
  const char16_t code = character.toUpper().unicode();
  return (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
}

// The caption with its '&' doubled and the access key marked, when one is free.
QString WithAccessKey(const QString& caption, QSet<QChar>& taken) {
  QString marked;
  marked.reserve(caption.size() + 8);
  bool key_given = false;
  for (const QChar character : caption) {
    if (character == u'&') {
      marked += QStringLiteral("&&");
      continue;
    }
    const QChar key = character.toUpper();
    // Only the first free character is marked: after "File" has taken F, "Find" becomes "F&ind".
    if (!key_given && CanBeAccessKey(character) && !taken.contains(key)) {
      taken.insert(key);
      marked += u'&';
      key_given = true;
    }
    marked += character;
  }
  return marked;
}

QString CaptionOf(const QAction* action) {
  return action->isSeparator() ? kSeparator : action->text();
}

void AssignAccessKeys(const QList<QAction*>& siblings) {
  QStringList captions;
  for (const QAction* action : siblings) {
    // Separators get an entry too, which keeps the indexes of captions and actions in step for the
    // loop below.
    captions += CaptionOf(action);
  }
  const QStringList marked = WithAccessKeys(captions);
  for (qsizetype i = 0; i < siblings.size(); ++i) {
    QAction* action = siblings[i];
    if (!action->isSeparator()) {
      action->setText(marked[i]);
    }
    if (const QMenu* submenu = action->menu()) {
      // The submenu starts with an empty set of taken keys.
      AssignAccessKeys(submenu->actions());
    }
  }
}

}  // namespace

QStringList WithAccessKeys(const QStringList& captions) {
  QSet<QChar> taken;
  QStringList marked;
  marked.reserve(captions.size());
  for (const QString& caption : captions) {
    // Separators pass through without using up a key.
    marked += caption == kSeparator ? caption : WithAccessKey(caption, taken);
  }
  return marked;
}

void AssignAccessKeys(QMenuBar* bar) {
  AssignAccessKeys(bar->actions());
}
