#pragma once
// Finding the widgets a user sees in a window, by object name, and letting Qt finish what a click started.

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace quorle::ui::testing {

// Runs the posted events and the deferred deletions a few rounds, as the event loop would after a click.
void settle();

// The first child of `root` with this object name that is visible in the window, or null.
template <class W = QWidget>
[[nodiscard]] W* visible_child(const QWidget& root, const QString& name) {
    for (W* w : root.findChildren<W*>(name)) {
        if (w->isVisibleTo(&root)) return w;
    }
    return nullptr;
}

// As above, among those whose `property` holds `value`.
template <class W = QWidget>
[[nodiscard]] W* visible_child(const QWidget& root, const QString& name, const char* property,
                               const QString& value) {
    for (W* w : root.findChildren<W*>(name)) {
        if (w->isVisibleTo(&root) && w->property(property).toString() == value) return w;
    }
    return nullptr;
}

}  // namespace quorle::ui::testing
